#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Turns SIGTERM and SIGINT into one call of a stop function on a thread of
// its own. Construct it before any other thread starts: the signals are
// blocked in the constructing thread and so in every thread created after.
class TerminationWatcher
{
public:
    TerminationWatcher();
    ~TerminationWatcher();

    void start(std::function<void()> stop);

private:
    std::thread m_thread;
    std::atomic<bool> m_fired{false};
};
