#include "ORBThread.h"

#include "CoreLog.h"
#include "ORBUserDataLogUtils.h"
#include "platform/FaultGuard.h"

#include <QHash>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <unistd.h>

// What the object, its QThread and the job's own thread share: it outlives
// the object as long as a job that was let go still runs.
struct ORBThread::Job
{
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopRequested {false};
    bool started = false;
    bool ended = false;
    bool letGo = false;
    // The object's memory, to be freed by the job's thread when it ends.
    void *storage = nullptr;
    bool freeStorage = false;
    // The class name, known while the object is whole; the name the thread
    // had when it was let go.
    QString className;
    QString nameWhenLetGo;
};

namespace {

std::atomic<int> s_detachedJobs {0};

// Objects whose destructor let their job go, by memory address, until their
// operator delete has run.
std::mutex s_letGoMutex;
QHash<void *, std::shared_ptr<void>> &objectsLetGo()
{
    static QHash<void *, std::shared_ptr<void>> objects;
    return objects;
}

thread_local std::atomic<bool> *t_stopRequested = nullptr;

QString detail(const QString &name, qint64 threadId)
{
    return QStringLiteral("className:") + name + QStringLiteral(" threadID:") + QString::number(threadId);
}

} // namespace

ORBThread::ORBThread(QObject *parent) : QThread(parent), m_job(std::make_shared<Job>()) {}

ORBThread::~ORBThread()
{
    const bool clean = FaultGuard::run([this] {
        if (!isRunning() || stop())
            return;
        letGo();
    });
    if (!clean)
        ORBUserDataLogUtils::instance().recordAutomaticEvent(TerminateCrashRecord, failureDetail());
}

void ORBThread::requestStop()
{
    m_job->stopRequested = true;
}

bool ORBThread::stop(int waitMs)
{
    requestStop();
    return wait(waitMs);
}

int ORBThread::detachedJobs()
{
    return s_detachedJobs;
}

bool ORBThread::stopRequested() const
{
    return t_stopRequested ? t_stopRequested->load() : m_job->stopRequested.load();
}

void *ORBThread::operator new(std::size_t size)
{
    return ::operator new(size);
}

void ORBThread::operator delete(void *storage) noexcept
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(s_letGoMutex);
        job = std::static_pointer_cast<Job>(objectsLetGo().take(storage));
    }
    if (job) {
        std::lock_guard<std::mutex> lock(job->mutex);
        if (!job->ended) {
            job->freeStorage = true;
            return;
        }
    }
    ::operator delete(storage);
}

void ORBThread::run()
{
    const std::shared_ptr<Job> job = m_job;
    std::unique_lock<std::mutex> lock(job->mutex);
    if (job->letGo)
        return;
    job->started = true;
    job->ended = false;
    job->storage = dynamic_cast<void *>(this);
    job->className = QString::fromLatin1(metaObject()->className());
    std::thread worker([this, job] { runJob(job); });
    // This thread only stands for the job while the object lives: it ends
    // with the job, or as soon as the job is let go.
    job->changed.wait(lock, [&job] { return job->ended || job->letGo; });
    const bool ended = job->ended;
    lock.unlock();
    if (ended)
        worker.join();
    else
        worker.detach();
}

void ORBThread::runJob(const std::shared_ptr<Job> &job)
{
    t_stopRequested = &job->stopRequested;
    std::unique_lock<std::mutex> lock(job->mutex);
    // Let go before it even began (a thread that got no processor for the
    // whole wait): the object is gone, there is nothing left to run.
    const bool gone = job->letGo;
    lock.unlock();
    const bool clean = gone || FaultGuard::run([this] {
        initThreadName();
        threadRun();
    });
    lock.lock();
    // Until it is let go the object's QObject part is alive: its destructor
    // takes this lock to let go. Its class is no longer known from the
    // object once the subclass's destructor has run.
    const QString name = job->letGo ? job->nameWhenLetGo : objectName().isEmpty() ? job->className : objectName();
    const QString failure = clean ? QString() : detail(name, ::gettid());
    lock.unlock();
    if (!failure.isEmpty())
        ORBUserDataLogUtils::instance().recordAutomaticEvent(RunCrashRecord, failure);

    lock.lock();
    job->ended = true;
    job->changed.notify_all();
    if (job->letGo)
        --s_detachedJobs;
    if (job->freeStorage)
        ::operator delete(job->storage);
    t_stopRequested = nullptr;
}

void ORBThread::letGo()
{
    {
        std::lock_guard<std::mutex> lock(m_job->mutex);
        m_job->letGo = true;
        if (m_job->started && !m_job->ended) {
            m_job->nameWhenLetGo = objectName().isEmpty() ? m_job->className : objectName();
            ++s_detachedJobs;
            std::lock_guard<std::mutex> letGoLock(s_letGoMutex);
            objectsLetGo().insert(m_job->storage, m_job);
            qCWarning(lcCore).noquote() << "thread" << m_job->nameWhenLetGo << "did not stop in time; its job runs on";
        }
        m_job->changed.notify_all();
    }
    // Returns at once now: the QThread no longer waits for the job.
    wait();
}

void ORBThread::initThreadName()
{
    if (objectName().isEmpty())
        setObjectName(QString::fromLatin1(metaObject()->className()));
}

QString ORBThread::failureDetail() const
{
    return detail(objectName().isEmpty() ? QString::fromLatin1(metaObject()->className()) : objectName(), ::gettid());
}
