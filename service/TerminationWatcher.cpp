#include "TerminationWatcher.h"

#include <csignal>
#include <pthread.h>

namespace {

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

TerminationWatcher::TerminationWatcher()
{
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

TerminationWatcher::~TerminationWatcher()
{
    if (!m_thread.joinable())
        return;
    // After a signal the stop function may still be running: wait for it.
    // Otherwise the watcher waits for a signal that may never come; it
    // holds nothing that needs unwinding.
    if (m_fired)
        m_thread.join();
    else
        m_thread.detach();
}

void TerminationWatcher::start(std::function<void()> stop)
{
    m_thread = std::thread([this, stop = std::move(stop)] {
        const sigset_t set = terminationSignals();
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        m_fired = true;
        stop();
    });
}
