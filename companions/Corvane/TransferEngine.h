#pragma once

#include "Corvane.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class DownloadTask;

// The library's one transfer thread: a curl multi handle that runs the
// background tasks, at most TransferSettings::maxTransfers at a time, the
// others waiting in the order they came. Progress callbacks are made on this
// thread. Started with the first task, stopped when the library unloads.
class TransferEngine
{
public:
    static TransferEngine &instance();
    ~TransferEngine();

    // 0 when a live task already writes to the same path.
    CV_TaskHandle add(std::unique_ptr<DownloadTask> task, int maxTransfers);
    // Stops and forgets the task. From another thread, returns once the
    // engine has let go of it, so its callback is not running and will not
    // run again; from a callback, takes effect when the callback returns.
    void remove(CV_TaskHandle handle);
    CV_TaskHandle nextHandle() { return m_nextHandle++; }

private:
    TransferEngine() = default;
    void ensureRunning();
    void run();
    void takeCommands();
    void startReadyTasks();
    void collectFinished();
    void forget(std::map<CV_TaskHandle, std::unique_ptr<DownloadTask>>::iterator it);
    void releasePath(const DownloadTask &task);
    long pollTimeoutMs() const;

    std::atomic<CV_TaskHandle> m_nextHandle{1};

    // Shared with the callers' threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_removedCondition;
    std::vector<std::unique_ptr<DownloadTask>> m_added;
    std::set<CV_TaskHandle> m_toRemove;
    std::set<CV_TaskHandle> m_removed;
    // The path each unfinished task writes to, so that two never share one.
    std::map<std::string, CV_TaskHandle> m_livePaths;
    int m_maxTransfers = 4;
    bool m_stopping = false;
    std::thread m_thread;
    std::thread::id m_threadId;

    // The engine thread's own.
    CURLM *m_multi = nullptr;
    std::map<CV_TaskHandle, std::unique_ptr<DownloadTask>> m_tasks;
    int m_running = 0;
};
