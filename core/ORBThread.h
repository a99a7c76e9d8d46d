#pragma once

#include <QThread>

// The base of every worker thread of the workbench: a thread whose single job
// is threadRun(). A job that throws or faults (a null pointer, a bad access)
// ends its thread, never the process; the failure is left in the usage
// records with the thread's name and id.
class ORBThread : public QThread
{
    Q_OBJECT
public:
    explicit ORBThread(QObject *parent = nullptr);
    // A thread still running is terminated without a chance to clean up:
    // subclasses that hold resources stop their job first.
    ~ORBThread() override;

    static inline const QString RunCrashRecord = QStringLiteral("线程执行崩溃");
    static inline const QString TerminateCrashRecord = QStringLiteral("线程终止崩溃");

protected:
    void run() override;
    virtual void threadRun() = 0;
    // Names the thread after its class, unless it was given a name already.
    virtual void initThreadName();

private:
    QString failureDetail() const;
};
