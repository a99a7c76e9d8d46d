#pragma once

#include <QString>
#include <QStringList>

#include <csignal>

// The last word of a process that faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT): a dump file with the signal, the faulting thread, its stack and
// the module map, then, when asked for, a reporter program started with the
// dump's path. Everything the signal handler needs is prepared by install(),
// as a handler may only make system calls.
namespace CrashHandler {

struct Settings
{
    QString dumpFolder;
    // The dump is dumpFolder + "/" + namePrefix + "YYYY-MM-DD hh-mm-ss" (local
    // time) + ".dmp", always overwritten.
    QString namePrefix;
    // A full dump adds the process status and its threads.
    bool fullDump = false;
    // Started after a dump was written, with arguments + "/dumpfile:" + dump
    // path; nothing is started when empty.
    QString reporter;
    QStringList reporterArguments;
};

// To be called before any worker thread runs: the guards of worker threads
// (FaultGuard) pass the faults they do not contain on to this handler.
void install(const Settings &settings);

} // namespace CrashHandler
