#pragma once

#include "TraceRecord.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class TraceCache;

// The library's one upload thread and the queue in front of it. Callers
// only append to the queue; the thread moves queued records into the cache,
// and uploads the cache in batches when enough has gathered, when records
// have waited a moment, or when asked to, backing off while the service
// cannot be reached.
class TraceEngine
{
public:
    static constexpr int BatchSize = 200;
    static constexpr int FlushDelayMs = 2000;
    static constexpr int FirstBackOffMs = 5000;
    static constexpr int MaxBackOffMs = 10 * 60 * 1000;
    // Records waiting in memory beyond this are dropped, oldest first, so a
    // caller that records faster than the disk takes cannot grow memory.
    static constexpr size_t MaxQueued = 100000;
    static constexpr int TerminateTimeoutMs = 3000;
    static constexpr int DefaultMaxCount = 300;
    static inline const QString DefaultCacheFileName = QStringLiteral("TracelleDataLog.db");
    static inline const QString UploadPath = QStringLiteral("/api/usage/v1/records");

    // Lives until the process ends: an upload thread that is stuck at exit
    // still uses it.
    static TraceEngine &instance();

    void setCacheFileName(const QString &fileName);
    void setMaxCount(int count);
    void record(TraceRecord record);
    bool waitForUpload(int timeoutMs);
    void terminate();
    qint64 droppedCount();

    // The cache file, in the user's data folder.
    QString cachePath() const;

private:
    using Clock = std::chrono::steady_clock;

    TraceEngine() = default;
    void startLocked();
    void run();
    void storeQueued(TraceCache &cache, std::vector<TraceRecord> records, qint64 droppedInMemory);
    // Uploads batches until the cache is empty or a batch fails.
    bool uploadAll(TraceCache &cache);
    Clock::time_point nextWakeUp(qint64 cached) const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    std::vector<TraceRecord> m_queue;
    qint64 m_droppedInMemory = 0;
    QString m_cacheFileName = DefaultCacheFileName;
    std::atomic<int> m_maxCount{DefaultMaxCount};
    std::thread m_thread;
    std::future<void> m_finished;
    bool m_started = false;
    bool m_stopping = false;
    // Flush requests and the last one the thread has answered.
    quint64 m_flushRequested = 0;
    quint64 m_flushServed = 0;
    qint64 m_remaining = 0;

    // Owned by the upload thread.
    Clock::time_point m_pendingSince;
    Clock::time_point m_nextAttempt;
    int m_backOffMs = 0;
};
