/*
 * Implements the process helpers over the platform process list. Each lookup filters by image name
 * first and by scope second; ending a process sends SIGKILL, and starting one is always detached.
 * Private memory is summed from each process's RssAnon and VmSwap fields.
 */
#include "ORBProcessUtils.h"

#include "platform/PlatformNames.h"
#include "platform/ProcessList.h"
#include "platform/ProcessScope.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <malloc.h>
#include <signal.h>

namespace {

// The processes of the caller's scope whose image name ("ORBStart.exe")
// passes the test, in process-id order. The scope is asked only of those
// whose name passes, as it reads more of each process.
template<typename NameTest>
QVector<qint64> processesNamed(const NameTest &test)
{
    QVector<qint64> found;
    const QVector<ProcessEntry> processes = ProcessList::others();
    for (const ProcessEntry &process : processes) {
        if (test(PlatformNames::imageName(process.name)) && ProcessScope::contains(process.pid))
            found.append(process.pid);
    }
    return found;
}

bool sameImageName(const QString &imageName, const QString &executableName)
{
    return imageName.compare(executableName, Qt::CaseInsensitive) == 0;
}

// "https:", "mailto:", "file:"; a single letter is a drive, not a scheme.
bool isUrl(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(target).hasMatch();
}

} // namespace

bool ProcessExists(const QString &executableName)
{
    // QString::contains matches case-sensitively by default, unlike the equality test that
    // sameImageName uses.
    return !processesNamed([&](const QString &image) { return image.contains(executableName); }).isEmpty();
}

bool KillProcessesByName(const QString &executableName)
{
    bool killed = false;
    // TerminateProcess is called before the "||", so every match is killed even after an earlier
    // one succeeded; killed only collects the results.
    for (qint64 pid : processesNamed([&](const QString &image) { return sameImageName(image, executableName); }))
        killed = TerminateProcess(pid) || killed;
    return killed;
}

bool TerminateProcess(qint64 pid)
{
    // Ids of zero or below are refused, because kill would then signal a process group or every
    // process it may reach.
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}

qint64 ProcessIdByName(const QString &executableName)
{
    // value(0) gives 0 for an empty list, which is the not-found result.
    return processesNamed([&](const QString &image) { return sameImageName(image, executableName); }).value(0);
}

bool EnableDebugPrivilege()
{
    return true;
}

bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingFolder, qint64 *pid)
{
    return QProcess::startDetached(PlatformNames::filePath(program), arguments, workingFolder, pid);
}

bool ShellOpen(const QString &target, const QString &parameters, const QString &workingFolder)
{
    if (isUrl(target))
        return QDesktopServices::openUrl(QUrl(target));
    // Anything that is not a URL is mapped to a path first. An executable regular file starts
    // directly, any other existing path opens as a file URL, and a missing path returns false.
    const QString path = PlatformNames::filePath(target);
    const QFileInfo file(path);
    if (file.isFile() && file.isExecutable())
        return QProcess::startDetached(file.absoluteFilePath(), QProcess::splitCommand(parameters), workingFolder);
    return file.exists() && QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

qint64 ProcessPrivateBytes(qint64 pid)
{
    const qint64 resident = ProcessList::memoryFigure(pid, "RssAnon");
    const qint64 swapped = ProcessList::memoryFigure(pid, "VmSwap");
    // Only a missing RssAnon makes the result unknown. A missing VmSwap counts as 0, so 4096 and
    // -1 give 4096.
    if (resident < 0)
        return -1;
    return resident + qMax<qint64>(0, swapped);
}

void TrimWorkingSet()
{
    // An argument of 0 keeps no padding at the top of the heap.
    malloc_trim(0);
}
