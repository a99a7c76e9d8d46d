#include "DeliberateFault.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

void corruptTheHeap()
{
    // With a second thread malloc takes its arena lock, and a block too big
    // for the per-thread cache is checked only under that lock.
    std::atomic<bool> running {false};
    std::thread busy([&running] {
        running = true;
        for (;;)
            std::this_thread::yield();
    });
    busy.detach();
    while (!running)
        std::this_thread::yield();
    void *volatile block = std::malloc(4096);
    void *volatile guard = std::malloc(4096);
    std::free(block);
    std::free(block);
    std::free(guard);
}

} // namespace

void faultWhenAsked()
{
    if (!qEnvironmentVariableIsSet("ORB_FAULT_ON_START"))
        return;
    if (qgetenv("ORB_FAULT_ON_START") == "heap")
        corruptTheHeap();
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}
