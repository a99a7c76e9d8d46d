/*
 * Installs, once per process, one handler for the four fault signals. When the faulting thread has
 * a guard active, the handler jumps back into run(); otherwise it hands the signal to the handler
 * that was installed before. Guards form a per-thread chain through t_active and outer, so nested
 * run() calls return to the innermost one. Each thread that calls run() gets its own alternate
 * signal stack, set up on its first call.
 */
#include "FaultGuard.h"

#include <cxxabi.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace FaultGuard {

namespace {

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFaultCount = sizeof(kFaults) / sizeof(kFaults[0]);
// Indexed in step with kFaults: entry i holds the action that installHandlers replaced for
// kFaults[i].
struct sigaction g_previous[kFaultCount];

struct Guard
{
    sigjmp_buf jump;
    // The guard that was active when this one was set up; t_active goes back to it on every way
    // out of run().
    Guard *outer = nullptr;
};

// Read by the signal handler: initial-exec storage needs no allocation there.
__attribute__((tls_model("initial-exec"))) thread_local Guard *t_active = nullptr;

class AlternateStack
{
public:
    AlternateStack() : m_memory(std::malloc(kSize))
    {
        stack_t stack {};
        stack.ss_sp = m_memory;
        stack.ss_size = kSize;
        // When malloc fails, no alternate stack is registered, and this thread's faults are
        // handled on its own stack.
        if (m_memory)
            sigaltstack(&stack, nullptr);
    }
    ~AlternateStack()
    {
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(m_memory);
    }
    AlternateStack(const AlternateStack &) = delete;
    AlternateStack &operator=(const AlternateStack &) = delete;

private:
    static constexpr size_t kSize = 64 * 1024;
    void *m_memory;
};

void onFault(int signal, siginfo_t *info, void *context)
{
    // siglongjmp makes sigsetjmp in run() return the signal number, never 0 for these signals, so
    // run() takes its failure branch.
    if (Guard *guard = t_active)
        siglongjmp(guard->jump, signal);
    for (int i = 0; i < kFaultCount; ++i) {
        if (kFaults[i] != signal)
            continue;
        const struct sigaction &previous = g_previous[i];
        // A handler registered with SA_SIGINFO gets all three arguments; any other gets only the
        // signal.
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
            return;
        }
        // Returning re-runs the faulting instruction, now under the default
        // action, which ends the process as if no guard had been there.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, nullptr);
        return;
    }
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_sigaction = onFault;
    // SA_ONSTACK runs the handler on the thread's alternate stack when one is registered.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kFaultCount; ++i)
        sigaction(kFaults[i], &action, &g_previous[i]);
}

} // namespace

bool run(const std::function<void()> &job)
{
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    static thread_local AlternateStack stack;

    Guard guard;
    guard.outer = t_active;
    // Saving the signal mask lets the jump back unblock the fault signal, which stays blocked
    // while its handler runs; otherwise a second fault on this thread would find it blocked.
    if (sigsetjmp(guard.jump, 1) != 0) {
        t_active = guard.outer;
        return false;
    }
    t_active = &guard;
    bool finished = true;
    try {
        job();
    } catch (abi::__forced_unwind &) {
        // A thread being terminated unwinds with this; it must go on, or the
        // runtime aborts the process.
        t_active = guard.outer;
        throw;
    } catch (...) {
        // Any other exception ends the job as not finished and is not rethrown.
        finished = false;
    }
    t_active = guard.outer;
    return finished;
}

} // namespace FaultGuard
