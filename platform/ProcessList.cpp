/*
 * Reads process facts from /proc. Small helpers read a whole /proc file, split the stat line after
 * the command name, find a status key, and pick a stat field by its number. When a file cannot be
 * read, which is what happens once a process has ended, callers get empty, 0 or -1 instead of an
 * error. others scans /proc directly with system calls.
 */
#include "ProcessList.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <unistd.h>

namespace ProcessList {

namespace {

QString procFile(qint64 pid, const char *name)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name));
}

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(procFile(pid, name));
    // An unreadable file gives an empty array, and each caller treats that as "unknown".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of /proc/<pid>/stat after the command name, which may itself
// hold blanks and parentheses: the first is field 3 ("state").
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    // The last ")" is used because the command name itself may contain ")". mid(nameEnd + 2) skips
    // ") ", so the first field is the state.
    const int nameEnd = stat.lastIndexOf(')');
    return nameEnd < 0 ? QList<QByteArray>() : stat.mid(nameEnd + 2).split(' ');
}

// The text after "Key:" in /proc/<pid>/status, blanks simplified; empty
// when there is no such line.
QByteArray statusValue(qint64 pid, const char *key)
{
    const QByteArray prefix = QByteArray(key) + ':';
    const QList<QByteArray> lines = readProcFile(pid, "status").split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).simplified();
    }
    return QByteArray();
}

quint64 statField(const QList<QByteArray> &fields, int number, bool *ok)
{
    // number is the field's 1-based number in stat, and index 0 holds field 3, so field 22 is at
    // index 19. A field past the end gives 0 with ok false.
    const int index = number - 3;
    *ok = false;
    return index < fields.size() ? fields.at(index).toULongLong(ok) : 0;
}

} // namespace

QVector<ProcessEntry> others()
{
    QVector<ProcessEntry> entries;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return entries;
    const pid_t self = ::getpid();
    char link[64];
    char target[PATH_MAX];
    // Plain system calls: this runs on every start, before the window shows,
    // over every process of the machine.
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Entries that are not wholly a positive number, such as "self", are skipped, as is this
        // process.
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        std::snprintf(link, sizeof link, "/proc/%ld/exe", pid);
        const ssize_t length = ::readlink(link, target, sizeof target);
        // readlink fails for kernel threads and for processes this user may not inspect. A result
        // as long as the buffer may be truncated, so it is skipped too. readlink does not add a
        // terminating NUL, which is why the length is passed on.
        if (length <= 0 || length == ssize_t(sizeof target))
            continue;
        QString path = QFile::decodeName(QByteArray::fromRawData(target, int(length)));
        const QLatin1String deleted(" (deleted)");
        // The kernel adds " (deleted)" to the link of an executable removed since the process
        // started; only the bare file name is kept.
        if (path.endsWith(deleted))
            path.chop(deleted.size());
        entries.append({pid, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)});
    }
    ::closedir(proc);
    // readdir gives no particular order, hence the sort by pid.
    std::sort(entries.begin(), entries.end(), [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    return entries;
}

QString currentExecutablePath()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

QString executableName(qint64 pid)
{
    QString target = QFile::symLinkTarget(procFile(pid, "exe"));
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    const QByteArray commandLine = readProcFile(pid, "cmdline");
    // cmdline separates words with NUL bytes, and building from constData stops at the first one.
    const QByteArray firstWord(commandLine.constData());
    if (!firstWord.isEmpty())
        return QFileInfo(QFile::decodeName(firstWord)).fileName();
    // comm ends in a newline, which is trimmed.
    return QFile::decodeName(readProcFile(pid, "comm").trimmed());
}

quint64 startTime(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // A process that ended but was not yet waited for ("Z", "X") is gone.
    const QByteArray state = fields.value(0);
    // For a missing process the fields are empty, the state is empty, and statField below fails,
    // which also gives 0.
    if (state == "Z" || state == "X")
        return 0;
    bool ok = false;
    // Field 22 of stat is the start time in clock ticks since boot.
    const quint64 ticks = statField(fields, 22, &ok);
    return ok ? ticks : 0;
}

bool userIds(qint64 pid, uid_t *real, uid_t *effective)
{
    // "Uid:	real	effective	saved	filesystem"
    const QList<QByteArray> ids = statusValue(pid, "Uid").split(' ');
    // The status value is simplified, so the tabs between the ids become single blanks before the
    // split.
    bool realOk = false;
    bool effectiveOk = false;
    *real = uid_t(ids.value(0).toUInt(&realOk));
    *effective = uid_t(ids.value(1).toUInt(&effectiveOk));
    return realOk && effectiveOk;
}

bool environment(qint64 pid, QProcessEnvironment *environment)
{
    QFile file(procFile(pid, "environ"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> entries = file.readAll().split('\0');
    environment->clear();
    for (const QByteArray &entry : entries) {
        const int equals = entry.indexOf('=');
        // equals > 0 skips entries without a name or without "=", including the empty one after
        // the final NUL.
        if (equals > 0)
            environment->insert(QFile::decodeName(entry.left(equals)), QFile::decodeName(entry.mid(equals + 1)));
    }
    return true;
}

qint64 memoryFigure(qint64 pid, const char *key)
{
    // "VmRSS:	    1234 kB"
    bool ok = false;
    const qint64 kilobytes = statusValue(pid, key).split(' ').value(0).toLongLong(&ok);
    // status gives kilobytes: 1234 kB comes back as 1263616 bytes.
    return ok ? kilobytes * 1024 : -1;
}

qint64 cpuTicks(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    bool userOk = false;
    bool systemOk = false;
    // Fields 14 and 15 of stat are the user and system times.
    const quint64 user = statField(fields, 14, &userOk);
    const quint64 system = statField(fields, 15, &systemOk);
    return userOk && systemOk ? qint64(user + system) : -1;
}

qint64 systemTicks()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice";
    // the guest times are already counted in user and nice.
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    qint64 total = 0;
    // Field 0 is the "cpu" label, and simplified has already merged the double blank after it.
    // Fields 1 to 8 (user through steal) are summed and the two guest fields are left out.
    for (int i = 1; i < fields.size() && i <= 8; ++i)
        total += fields.at(i).toLongLong();
    return total;
}

qint64 uptimeTicks()
{
    QFile file(QStringLiteral("/proc/uptime"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // /proc/uptime starts with seconds since boot, which are turned into ticks: 12.5 s at 100
    // ticks per second gives 1250.
    return qint64(file.readAll().split(' ').value(0).toDouble() * double(::sysconf(_SC_CLK_TCK)));
}

} // namespace ProcessList
