#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Prepares numbered items on worker threads ahead of a consumer that takes
// them in order: entries compressed while earlier ones are written, or
// extracted side by side. Workers start items in order and only while the
// cost of the items started and not yet released stays within the budget
// (an item always starts when nothing else is out), which bounds memory.
// A failure of prepare() is rethrown to the consumer by waitFor().
class ZipPipeline
{
public:
    using Prepare = std::function<void(int index)>;
    using Cost = std::function<qint64(int index)>;

    ZipPipeline(int count, int threads, qint64 budget, Cost cost, Prepare prepare);
    ~ZipPipeline();
    ZipPipeline(const ZipPipeline &) = delete;
    ZipPipeline &operator=(const ZipPipeline &) = delete;

    // Blocks until the item is prepared; rethrows its failure.
    void waitFor(int index);
    // The consumer is done with the item; its cost leaves the budget.
    void release(int index);

    // Worker threads for this machine, at most four.
    static int defaultThreads();

private:
    void work();

    const int m_count;
    const qint64 m_budget;
    Cost m_cost;
    Prepare m_prepare;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0;
    qint64 m_outstanding = 0;
    bool m_stopping = false;
    std::vector<char> m_done;
    std::vector<std::exception_ptr> m_errors;
    std::vector<std::thread> m_threads;
};
