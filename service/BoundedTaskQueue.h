#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The connection workers of the server: a fixed number of threads and a
// bounded backlog. When the backlog is full the accepting thread waits, so
// further clients queue in the kernel instead of in memory.
class BoundedTaskQueue : public httplib::TaskQueue
{
public:
    BoundedTaskQueue(std::size_t threads, std::size_t backlog);
    ~BoundedTaskQueue() override;

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

private:
    void work();

    const std::size_t m_backlog;
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_tasks;
    std::mutex m_mutex;
    std::condition_variable m_taskReady;
    std::condition_variable m_roomFree;
    bool m_shuttingDown = false;
};
