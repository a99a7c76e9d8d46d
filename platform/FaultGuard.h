#pragma once

#include <functional>

// Runs a job so that neither a thrown exception nor a hardware fault of the
// job (SIGSEGV, SIGBUS, SIGFPE, SIGILL raised on the calling thread) takes
// the process down: the thread jumps back here, on an alternate signal stack
// of its own so that even a stack overflow gets that far. Frames between the
// fault and here are abandoned without their destructors, as nothing can be
// trusted after such a fault. Faults outside any guard go to the handler that
// was installed before (the crash handler) or to the system's default.
namespace FaultGuard {

// True when the job returned normally.
bool run(const std::function<void()> &job);

} // namespace FaultGuard
