#pragma once

#include <QObject>
#include <QString>

// Sends one message per connection to a named pipe, trying a few times while
// the server is absent or busy.
class ORBNamedPipeSender : public QObject
{
    Q_OBJECT
public:
    static constexpr int Attempts = 3;
    static constexpr int RetryDelayMs = 50;

    explicit ORBNamedPipeSender(QObject *parent = nullptr);

    void setPipeName(const QString &name) { m_pipeName = name; }
    QString pipeName() const { return m_pipeName; }

    // Blocks for at most about Attempts x (open wait + RetryDelayMs).
    bool send(int number, const QString &text);

private:
    QString m_pipeName;
};
