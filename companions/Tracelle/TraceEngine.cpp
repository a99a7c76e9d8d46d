/*
 * Runs the trace pipeline. Callers hand records to record() under m_mutex. One background thread,
 * started on first use, swaps the queue out, writes it to the cache through storeQueued and
 * uploads the cache in batches through uploadAll. m_wake wakes that thread for new records, flush
 * requests and stopping, and m_progress tells waitForUpload callers that a flush request was
 * answered. Flush requests are numbered, so each waiter knows when the thread has passed its own.
 * terminate() sets m_stopping, after which nothing more is queued or started; if the thread does
 * not end in time, terminate() writes the last queue to the cache itself.
 */
#include "TraceEngine.h"

#include "TraceCache.h"
#include "core/ORBAppFiles.h"
#include "core/ORBDownloadLibrary.h"
#include "core/ORBServiceHosts.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

// Allocated and never deleted, so no destructor runs at exit; destroying a still-joinable
// std::thread member would call std::terminate.
TraceEngine &TraceEngine::instance()
{
    static TraceEngine *engine = new TraceEngine;
    return *engine;
}

QString TraceEngine::cachePath() const
{
    return ORBAppFiles::userDataFolder() + m_cacheFileName;
}

void TraceEngine::setCacheFileName(const QString &fileName)
{
    // A new name is ignored once the thread has started, because run() opens the cache path only
    // once; a rejected name leaves the default in place. Either way the thread starts here, so
    // records cached by an earlier run begin to upload.
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The name must stay inside the data folder.
    if (!m_started && !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && fileName != QLatin1String("..")
        && fileName != QLatin1String("."))
        m_cacheFileName = fileName;
    startLocked();
}

// Atomic and set without the lock; the thread reads it on each store. Zero or negative counts
// become 1.
void TraceEngine::setMaxCount(int count)
{
    m_maxCount = qMax(1, count);
}

// The caller holds m_mutex. The thread starts at most once, and never after terminate().
void TraceEngine::startLocked()
{
    if (m_started || m_stopping)
        return;
    m_started = true;
    std::promise<void> done;
    m_finished = done.get_future();
    // The promise is moved into the mutable lambda so set_value can be called, only after run()
    // returns; terminate() waits on its future with a timeout, which join() cannot do.
    m_thread = std::thread([this, done = std::move(done)]() mutable {
        run();
        done.set_value();
    });
}

void TraceEngine::record(TraceRecord record)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        // When MaxQueued records wait, the oldest is dropped and counted; the count reaches the
        // cache with the thread's next store.
        if (m_queue.size() >= MaxQueued) {
            m_queue.erase(m_queue.begin());
            ++m_droppedInMemory;
        }
        m_queue.push_back(std::move(record));
        startLocked();
    }
    // Notified after the lock is released, so the woken thread need not block on it at once.
    m_wake.notify_one();
}

bool TraceEngine::waitForUpload(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping)
        return false;
    startLocked();
    // Each call takes a new number. The thread answers every request up to the number it read when
    // it woke, so a request made during an upload waits for the next round. A negative timeout
    // becomes 0, which only checks the condition once.
    const quint64 request = ++m_flushRequested;
    m_wake.notify_one();
    m_progress.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)),
                        [&] { return m_flushServed >= request || m_stopping; });
    // An answered request is not success: the thread answers it whether or not an upload worked,
    // so true also needs an empty queue and nothing left in the cache.
    return m_flushServed >= request && m_queue.empty() && m_remaining == 0;
}

void TraceEngine::terminate()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Never started, or already stopping: there is no thread to wait for, and m_stopping keeps
    // record() and startLocked() from starting one.
    if (!m_started || m_stopping) {
        m_stopping = true;
        return;
    }
    m_stopping = true;
    // Released before waiting, since the thread needs the lock to see m_stopping and finish its
    // round.
    lock.unlock();
    m_wake.notify_one();
    m_progress.notify_all();
    if (m_finished.wait_for(std::chrono::milliseconds(TerminateTimeoutMs)) == std::future_status::ready) {
        m_thread.join();
        return;
    }
    // The thread hangs in an upload (whose records stay cached until it
    // succeeds): the queue goes to the cache from here, and the thread is
    // left to end with the process.
    m_thread.detach();
    std::vector<TraceRecord> queued;
    qint64 dropped = 0;
    lock.lock();
    // These are the records queued after the thread's last swap; record() refuses new ones now.
    queued.swap(m_queue);
    std::swap(dropped, m_droppedInMemory);
    lock.unlock();
    TraceCache cache;
    if (cache.open(cachePath()))
        storeQueued(cache, std::move(queued), dropped);
}

qint64 TraceEngine::droppedCount()
{
    TraceCache cache;
    qint64 inMemory = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        inMemory = m_droppedInMemory;
    }
    // The cache's count covers earlier runs; records dropped in memory and not yet stored are
    // added. If the cache cannot be opened, only the in-memory count is returned.
    return (cache.open(cachePath()) ? cache.dropped() : 0) + inMemory;
}

void TraceEngine::storeQueued(TraceCache &cache, std::vector<TraceRecord> records, qint64 droppedInMemory)
{
    // Dropped counts are stored even when no records come with them.
    if (droppedInMemory > 0)
        cache.addDropped(droppedInMemory);
    if (records.empty())
        return;
    // Every record of one store gets the same time stamp: the moment it is written to the cache,
    // not when record() was called.
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    QVector<QByteArray> bodies;
    bodies.reserve(int(records.size()));
    for (const TraceRecord &record : records)
        bodies.append(record.toJson(now));
    cache.append(bodies, m_maxCount);
}

bool TraceEngine::uploadAll(TraceCache &cache)
{
    const QString url = ORBServiceHosts::url(ORBServiceHosts::WorkbenchService, UploadPath);
    for (;;) {
        const QVector<TraceCache::Item> batch = cache.oldest(BatchSize);
        if (batch.isEmpty())
            return true;
        QByteArray body = "[";
        for (const TraceCache::Item &item : batch)
            body += item.body + ',';
        // Each body is followed by a comma. The batch is never empty here, so the last comma
        // becomes the closing bracket: bodies A and B give "[A,B," and then "[A,B]".
        body[body.size() - 1] = ']';
        const QString answer = ORBDownloadLibrary::httpPost(url, QString::fromUtf8(body),
                                                            QStringLiteral("application/json"));
        const QJsonObject result = QJsonDocument::fromJson(answer.toUtf8()).object();
        // A failed request, or an answer that is not JSON with a true "result", counts as failure,
        // and the batch stays cached.
        if (!result.value(QLatin1String("result")).toBool())
            return false;
        cache.removeUpTo(batch.last().id);
        // Checked between batches, so terminate() need not wait for the whole cache to go up.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return true;
    }
}

TraceEngine::Clock::time_point TraceEngine::nextWakeUp(qint64 cached) const
{
    // With nothing cached there is no deadline; a record, a flush request or stopping wakes the
    // thread, or else an hour passes.
    if (cached == 0)
        return Clock::now() + std::chrono::hours(1);
    // Otherwise the later of the back-off time and the end of the flush delay. Records pending
    // since t with a 5000 ms back-off set at t wake the thread at t+5000.
    return std::max(m_nextAttempt, m_pendingSince + std::chrono::milliseconds(FlushDelayMs));
}

void TraceEngine::run()
{
    TraceCache cache;
    const bool cacheOpen = cache.open(cachePath());
    // Nothing goes up in the first flush delay unless asked, not even a full
    // batch an earlier run left (a machine offline for a while has one): the
    // upload loads the TLS stack, and the host program's start comes first.
    m_pendingSince = Clock::now();
    m_nextAttempt = Clock::now() + std::chrono::milliseconds(FlushDelayMs);
    qint64 cached = cacheOpen ? cache.count() : 0;

    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Returns early for queued records, stopping or an unanswered flush request, and otherwise
        // at the deadline, where a due upload is tried.
        m_wake.wait_until(lock, nextWakeUp(cached), [&] {
            return !m_queue.empty() || m_stopping || m_flushRequested > m_flushServed;
        });
        std::vector<TraceRecord> queued;
        queued.swap(m_queue);
        qint64 dropped = 0;
        std::swap(dropped, m_droppedInMemory);
        // Stop and flush state are copied under the lock; the disk and network work below runs
        // without it, so record() never waits on either.
        const bool stopping = m_stopping;
        const quint64 flushRequest = m_flushRequested;
        lock.unlock();

        if (cacheOpen) {
            // The flush delay counts from the first record that reaches an empty cache; later
            // records do not push it back.
            if (cached == 0 && !queued.empty())
                m_pendingSince = Clock::now();
            storeQueued(cache, std::move(queued), dropped);
            cached = cache.count();
        }
        const auto now = Clock::now();
        const bool asked = flushRequest > m_flushServed;
        const bool due = cached >= BatchSize || now >= m_pendingSince + std::chrono::milliseconds(FlushDelayMs);
        // A flush request overrides both the delay and the back-off. Otherwise an upload needs a
        // full batch or an elapsed delay, and the back-off time passed. While stopping, records
        // are only stored.
        if (!stopping && cached > 0 && (asked || (due && now >= m_nextAttempt))) {
            if (uploadAll(cache)) {
                m_backOffMs = 0;
                m_nextAttempt = Clock::now() + std::chrono::milliseconds(FlushDelayMs);
            } else {
                // Back-off doubles per failure from 5000 ms: 5, 10, 20, 40, 80, 160 and 320 s,
                // then 600 s for each further failure.
                m_backOffMs = m_backOffMs == 0 ? FirstBackOffMs : qMin(m_backOffMs * 2, MaxBackOffMs);
                m_nextAttempt = Clock::now() + std::chrono::milliseconds(m_backOffMs);
            }
            cached = cache.count();
            // Restarts the delay, so the next upload waits for both the back-off and the delay.
            m_pendingSince = Clock::now();
        }

        lock.lock();
        // Published under the lock before notifying, so waitForUpload sees the remaining count and
        // the answered request together.
        m_remaining = cached;
        m_flushServed = std::max(m_flushServed, flushRequest);
        m_progress.notify_all();
        // A stopping round has still stored the queue before the thread ends.
        if (stopping)
            return;
    }
}
