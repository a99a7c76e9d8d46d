/*
 * Runs prepare() for items 0..count-1 on worker threads while one consumer takes the results in
 * order. All state is guarded by one mutex, and one condition variable wakes workers and consumer
 * alike on every change. A worker claims the next index only while the summed cost of claimed but
 * unreleased items fits the budget. The consumer calls waitFor() and then release() for each item;
 * that release is what lets workers go on.
 */
#include "ZipPipeline.h"

#include <QThread>

ZipPipeline::ZipPipeline(int count, int threads, qint64 budget, Cost cost, Prepare prepare)
    : m_count(count)
    , m_budget(budget)
    , m_cost(std::move(cost))
    , m_prepare(std::move(prepare))
    , m_done(size_t(count), 0)
    , m_errors(size_t(count))
{
    // There are never more threads than items: 3 items with 4 threads requested get 3 threads.
    // With 0 items one thread starts and returns at once.
    for (int i = 0; i < qBound(1, threads, qMax(count, 1)); ++i)
        m_threads.emplace_back([this] { work(); });
}

ZipPipeline::~ZipPipeline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Workers finish the prepare() they are in, then exit. Items not yet started are never
        // prepared.
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

int ZipPipeline::defaultThreads()
{
    return qBound(1, QThread::idealThreadCount(), 4);
}

void ZipPipeline::work()
{
    for (;;) {
        int index = -1;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // m_cost must give the same value for an index every time it is asked, since release()
            // subtracts it again. With a budget of 16 MiB and 12 MiB out, a 6 MiB item waits,
            // while a 20 MiB item starts once nothing is out.
            m_changed.wait(lock, [this] {
                return m_stopping || m_next >= m_count
                    || m_outstanding == 0 || m_outstanding + m_cost(m_next) <= m_budget;
            });
            if (m_stopping || m_next >= m_count)
                return;
            // Claiming and charging under one lock keeps items starting in index order.
            index = m_next++;
            m_outstanding += m_cost(index);
        }
        // A failure is stored rather than thrown, so this thread keeps working and the item still
        // counts as done.
        std::exception_ptr error;
        try {
            m_prepare(index);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_errors[size_t(index)] = error;
            m_done[size_t(index)] = 1;
        }
        // notify_all is needed because the waiting consumer and idle workers share one condition
        // variable.
        m_changed.notify_all();
    }
}

void ZipPipeline::waitFor(int index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The index must be below count, as it indexes m_done directly.
    m_changed.wait(lock, [this, index] { return m_done[size_t(index)] != 0; });
    if (m_errors[size_t(index)])
        std::rethrow_exception(m_errors[size_t(index)]);
}

void ZipPipeline::release(int index)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Call this exactly once per item, or the outstanding cost drifts and workers stall or
        // overrun the budget.
        m_outstanding -= m_cost(index);
    }
    m_changed.notify_all();
}
