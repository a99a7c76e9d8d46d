#pragma once

#include <QString>
#include <QStringList>

// Finding, starting and ending processes by the executable names the maker's
// programs use ("ORB.exe", "Pakmon.exe"). A search compares the name with a
// running program's image name, its file name with ".exe" added ("ORBStart"
// is "ORBStart.exe"), and sees only the processes of the caller's scope
// (ProcessScope: the same user, and for the product's programs the same
// runtime folder). The calling process is never found and never ended.

// Whether another process's image name contains the name (case matters), so
// "ORB.exe" finds "MyORB.exe.bak" but neither "ORBStart" nor "orb".
bool ProcessExists(const QString &executableName);
// Ends at once every other process whose image name equals the name,
// ignoring case; true when at least one was ended.
bool KillProcessesByName(const QString &executableName);
// Ends the process at once; false when it could not be ended.
bool TerminateProcess(qint64 pid);

// The first process, by id, whose image name equals the name ignoring case;
// 0 when none runs.
qint64 ProcessIdByName(const QString &executableName);

// Any process of the same user may already inspect and end the user's other
// processes here, so there is no privilege to ask for: always true.
bool EnableDebugPrivilege();

// Starts the program (its mapped name) detached from this process.
bool StartDetached(const QString &program, const QStringList &arguments = QStringList(),
                   const QString &workingFolder = QString(), qint64 *pid = nullptr);
// Opens a URL or document with the desktop's handler, or starts an
// executable detached with the parameters split like a command line (no
// shell ever sees them).
bool ShellOpen(const QString &target, const QString &parameters = QString(), const QString &workingFolder = QString());

// The process's private memory in bytes (what it has written and cannot
// share: resident anonymous memory plus swap); -1 when unknown.
qint64 ProcessPrivateBytes(qint64 pid);
// Hands the heap's free memory back to the system.
void TrimWorkingSet();
