#pragma once

#include <QThread>

#include <memory>

// The base of every worker thread of the workbench: a thread whose single job
// is threadRun(). A job that throws or faults (a null pointer, a bad access)
// ends its thread, never the process; the failure is left in the usage
// records with the thread's name and id.
//
// A thread cannot be ended from outside here without leaving locks held and
// memory half-written, so deleting a running thread asks its job to stop,
// waits up to StopWaitMs and then lets the job go: it runs on by itself and
// the object's memory is freed only when it ends, so the caller never waits
// longer and the job never runs on freed memory. A subclass stops a job that
// uses members needing destruction (strings, containers) in its own
// destructor, which runs first. The job runs on a thread of its own that the
// QThread waits for; it asks stopRequested() rather than the QThread.
class ORBThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int StopWaitMs = 1000;

    explicit ORBThread(QObject *parent = nullptr);
    ~ORBThread() override;

    // Asks the job to stop; it stops where it next looks.
    void requestStop();
    // Asks, then waits up to the time given; true when no job runs any more.
    bool stop(int waitMs = StopWaitMs);

    // Jobs still running after their thread object was deleted.
    static int detachedJobs();

    // Keeps the memory of an object whose job runs on until the job ends.
    static void *operator new(std::size_t size);
    static void operator delete(void *storage) noexcept;

    static inline const QString RunCrashRecord = QStringLiteral("线程执行崩溃");
    static inline const QString TerminateCrashRecord = QStringLiteral("线程终止崩溃");

protected:
    void run() override;
    virtual void threadRun() = 0;
    // Names the thread after its class, unless it was given a name already.
    virtual void initThreadName();
    // For the job: whether it was asked to stop. Reads nothing of the object,
    // so a job that was let go may still ask.
    bool stopRequested() const;

private:
    struct Job;

    void runJob(const std::shared_ptr<Job> &job);
    void letGo();
    QString failureDetail() const;

    const std::shared_ptr<Job> m_job;
};
