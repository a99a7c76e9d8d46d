/*
 * Runs connection tasks on a fixed pool of threads fed from one deque under a mutex. enqueue
 * blocks while m_backlog tasks are waiting, and a worker signals m_roomFree each time it takes
 * one. shutdown wakes everyone, lets the workers drain the queue, then joins them.
 */
#include "BoundedTaskQueue.h"

BoundedTaskQueue::BoundedTaskQueue(std::size_t threads, std::size_t backlog)
    : m_backlog(backlog)
{
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

BoundedTaskQueue::~BoundedTaskQueue()
{
    shutdown();
}

void BoundedTaskQueue::enqueue(std::function<void()> task)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each queued task is a connection whose socket only the task closes,
    // so it must run; waiting is the only way to bound the queue.
    m_roomFree.wait(lock, [this] { return m_tasks.size() < m_backlog || m_shuttingDown; });
    m_tasks.push_back(std::move(task));
    lock.unlock();
    m_taskReady.notify_one();
}

void BoundedTaskQueue::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call after the join returns at once, so the destructor after an explicit
        // shutdown does nothing.
        if (m_shuttingDown && m_threads.empty())
            return;
        m_shuttingDown = true;
    }
    m_taskReady.notify_all();
    m_roomFree.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();
}

void BoundedTaskQueue::work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_taskReady.wait(lock, [this] { return !m_tasks.empty() || m_shuttingDown; });
            // Workers leave only when the queue is empty, so tasks queued before shutdown still
            // run.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Signalled after the pop, outside the lock, to release one enqueue that is waiting for
        // room.
        m_roomFree.notify_one();
        task();
    }
}
