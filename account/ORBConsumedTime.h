#pragma once

#include <QElapsedTimer>
#include <QString>

// A scope timer: made with a name at the start of a step, it writes the
// step's time with a severity word to the debug trace when it goes.
class ORBConsumedTime
{
public:
    explicit ORBConsumedTime(const QString &name);
    ~ORBConsumedTime();
    ORBConsumedTime(const ORBConsumedTime &) = delete;
    ORBConsumedTime &operator=(const ORBConsumedTime &) = delete;

    // "warning!" above 1000 ms, "warning" above 500 ms, else "normal".
    static QString severity(double elapsedMs);
    // "******[severity]name  time[<ms>ms]".
    static QString traceLine(const QString &name, double elapsedMs);

private:
    QString m_name;
    QElapsedTimer m_timer;
};
