/*
 * Runs every download task on one engine thread around a curl multi handle. Callers queue new
 * tasks and removals under m_mutex. Each loop turn takes those commands, starts ready tasks up to
 * the transfer limit, drives libcurl, collects finished transfers and reports progress. It then
 * polls until woken or until the next retry is due. m_livePaths is shared both ways: add()
 * reserves a path, and the engine frees it when the task finishes or is forgotten.
 */
#include "TransferEngine.h"

#include "DownloadTask.h"

#include <algorithm>

namespace {

// While any transfer runs, the loop turns at least this often, which paces progress reports; with
// none running, only a retry that falls due sooner shortens the idle wait.
constexpr long ActivePollMs = 100;
constexpr long IdlePollMs = 1000;

std::string pathKey(const DownloadTask &task)
{
    return task.path().toStdString();
}

} // namespace

TransferEngine &TransferEngine::instance()
{
    static TransferEngine engine;
    return engine;
}

// m_stopping is set before waking, so waiting remove() calls return and run() leaves its loop; the
// multi handle is cleaned up only after the thread that uses it has joined.
TransferEngine::~TransferEngine()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_removedCondition.notify_all();
    if (m_thread.joinable()) {
        curl_multi_wakeup(m_multi);
        m_thread.join();
    }
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void TransferEngine::ensureRunning()
{
    // Under m_mutex.
    if (m_thread.joinable())
        return;
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { run(); });
    m_threadId = m_thread.get_id();
}

CV_TaskHandle TransferEngine::add(std::unique_ptr<DownloadTask> task, int maxTransfers)
{
    const CV_TaskHandle handle = task->handle();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A task for a path that a live task already holds is refused with 0, as is any task once
        // the engine stops; the latest add sets the limit for all.
        if (m_stopping || !m_livePaths.emplace(pathKey(*task), handle).second)
            return 0;
        m_maxTransfers = maxTransfers;
        m_added.push_back(std::move(task));
        ensureRunning();
    }
    curl_multi_wakeup(m_multi);
    return handle;
}

void TransferEngine::remove(CV_TaskHandle handle)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_stopping)
        return;
    m_toRemove.insert(handle);
    // The engine thread cannot wait for itself, so the task is only marked here and is forgotten
    // at the next takeCommands().
    if (std::this_thread::get_id() == m_threadId) {
        // From a callback: no further callbacks for it from here on.
        const auto it = m_tasks.find(handle);
        if (it != m_tasks.end())
            it->second->markDeleted();
        return;
    }
    curl_multi_wakeup(m_multi);
    // Woken when takeCommands() records the handle in m_removed, even for a handle the engine
    // never held, or when the engine stops.
    m_removedCondition.wait(lock, [&] { return m_stopping || m_removed.count(handle) > 0; });
    m_removed.erase(handle);
}

void TransferEngine::run()
{
    for (;;) {
        takeCommands();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                break;
        }
        startReadyTasks();
        int stillRunning = 0;
        curl_multi_perform(m_multi, &stillRunning);
        collectFinished();
        const auto now = DownloadTask::Clock::now();
        for (auto &entry : m_tasks) {
            if (entry.second->phase() == DownloadTask::Phase::Running)
                entry.second->reportProgress(now);
        }
        curl_multi_poll(m_multi, nullptr, 0, int(pollTimeoutMs()), nullptr);
    }
    for (auto it = m_tasks.begin(); it != m_tasks.end();)
        forget(it++);
}

void TransferEngine::takeCommands()
{
    std::vector<std::unique_ptr<DownloadTask>> added;
    std::set<CV_TaskHandle> toRemove;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        added.swap(m_added);
        // The queues are emptied under the lock and worked on outside it, so a report() callback
        // that calls add() or remove() does not block on m_mutex.
        toRemove.swap(m_toRemove);
    }
    for (auto &task : added) {
        DownloadTask *created = task.get();
        m_tasks.emplace(created->handle(), std::move(task));
        created->report();
    }
    for (CV_TaskHandle handle : toRemove) {
        const auto it = m_tasks.find(handle);
        if (it != m_tasks.end())
            forget(it);
    }
    if (!toRemove.empty()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_removed.insert(toRemove.begin(), toRemove.end());
        }
        m_removedCondition.notify_all();
    }
}

void TransferEngine::startReadyTasks()
{
    int maxTransfers = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        maxTransfers = m_maxTransfers;
    }
    const auto now = DownloadTask::Clock::now();
    for (auto &entry : m_tasks) {
        // m_tasks is ordered by handle, so the lowest ready handles start first; with a limit of 4
        // and 4 running, the loop ends at once.
        if (m_running >= maxTransfers)
            return;
        DownloadTask &task = *entry.second;
        if (task.isDeleted() || !task.isReady(now))
            continue;
        if (CURL *easy = task.start()) {
            curl_multi_add_handle(m_multi, easy);
            ++m_running;
        } else {
            // With no easy handle there is no transfer, so the path is freed at once.
            releasePath(task);
        }
        task.report();
    }
}

void TransferEngine::collectFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        DownloadTask *task = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &task);
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(m_multi, message->easy_handle);
        --m_running;
        task->finish(result);
        // A task that is not Finished after finish(), such as one waiting for a retry, keeps its
        // path reserved.
        if (task->phase() == DownloadTask::Phase::Finished)
            releasePath(*task);
        task->report();
    }
}

void TransferEngine::forget(std::map<CV_TaskHandle, std::unique_ptr<DownloadTask>>::iterator it)
{
    DownloadTask &task = *it->second;
    // Only a Running task with an easy handle is inside the multi handle and counted in m_running.
    if (task.phase() == DownloadTask::Phase::Running && task.easy()) {
        curl_multi_remove_handle(m_multi, task.easy());
        --m_running;
    }
    task.stop();
    releasePath(task);
    m_tasks.erase(it);
}

void TransferEngine::releasePath(const DownloadTask &task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_livePaths.find(pathKey(task));
    // The entry is erased only when it belongs to this task, so no task frees a path that another
    // task holds.
    if (it != m_livePaths.end() && it->second == task.handle())
        m_livePaths.erase(it);
}

long TransferEngine::pollTimeoutMs() const
{
    if (m_running > 0)
        return ActivePollMs;
    long timeout = IdlePollMs;
    const auto now = DownloadTask::Clock::now();
    for (const auto &entry : m_tasks) {
        const DownloadTask &task = *entry.second;
        if (task.phase() != DownloadTask::Phase::Waiting || task.isDeleted())
            continue;
        // A retry due in 250 ms gives a 250 ms wait; one already due gives 0, so the next turn
        // starts it without waiting.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(task.retryAt() - now).count();
        timeout = std::min<long>(timeout, std::max<long>(0, long(wait)));
    }
    return timeout;
}
