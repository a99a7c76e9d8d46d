#pragma once

#include <QString>
#include <QVector>

#include <sys/types.h>

class QProcessEnvironment;

struct ProcessEntry
{
    qint64 pid = 0;
    // The executable's file name ("ORB", "Tiplark"), as process searches
    // compare it.
    QString name;
};

// The processes of the machine, read from /proc.
namespace ProcessList {

// Every process but the calling one whose executable this process may see
// (/proc/<pid>/exe can be read), in process-id order: kernel threads and
// other users' processes are left out, as no search for a program of the
// workbench's own may find them.
QVector<ProcessEntry> others();

// The calling process's executable, with its full path; readable before
// any application object exists.
QString currentExecutablePath();

// From /proc/<pid>/exe, else the first command-line word, else the kernel's
// short name; empty when the process does not exist.
QString executableName(qint64 pid);

// When the process started, in clock ticks since boot; 0 when it does not
// exist or has ended and only waits to be reaped. A process id and its start time name one process for good, as ids
// are reused.
quint64 startTime(qint64 pid);

// The real and effective user ids; false when the process is gone.
bool userIds(qint64 pid, uid_t *real, uid_t *effective);

// The environment the process was started with; false when it cannot be
// read (another user's process, or one that ended).
bool environment(qint64 pid, QProcessEnvironment *environment);

// The process's status line "Key:" in bytes ("VmRSS", "RssAnon", ...);
// -1 when unknown.
qint64 memoryFigure(qint64 pid, const char *key);

// User plus system time the process has used, in clock ticks; -1 when unknown.
qint64 cpuTicks(qint64 pid);
// Time all processors together have spent since boot, in clock ticks.
qint64 systemTicks();
// Clock ticks since boot (of one processor).
qint64 uptimeTicks();

} // namespace ProcessList
