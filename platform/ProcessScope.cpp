#include "ProcessScope.h"

#include "FileVersionRecord.h"
#include "ProcessList.h"
#include "RuntimeDirectory.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

namespace ProcessScope {

namespace {

bool sameUser(qint64 pid)
{
    uid_t real = 0;
    uid_t effective = 0;
    return ProcessList::userIds(pid, &real, &effective) && real == ::getuid() && effective == ::geteuid();
}

// The runtime folder the process resolved, as a path this process can open:
// a relative one is taken from the process's own working folder.
QString runtimeFolderOf(qint64 pid)
{
    QProcessEnvironment environment;
    if (!ProcessList::environment(pid, &environment))
        return QString();
    const QString folder = RuntimeDirectory::pathFor(environment);
    return QDir::isRelativePath(folder) ? QStringLiteral("/proc/%1/cwd/").arg(pid) + folder : folder;
}

// One folder may be named in many ways (links, "..", a relative path), so
// folders that exist compare by identity, others by their names.
bool sameFolder(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

} // namespace

bool contains(qint64 pid)
{
    // An ended process that waits to be reaped is no longer anyone's.
    if (!sameUser(pid) || ProcessList::startTime(pid) == 0)
        return false;
    if (!FileVersionRecord::isPresent(QStringLiteral("/proc/%1/exe").arg(pid)))
        return true;
    const QString folder = runtimeFolderOf(pid);
    return !folder.isEmpty() && sameFolder(folder, RuntimeDirectory::path());
}

} // namespace ProcessScope
