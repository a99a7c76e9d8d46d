/*
 * Fixed names the workbench shares with its companion programs, grouped per program: executable
 * names in their ".exe" form, single-instance mutex names, window property names and start
 * switches.
 */
#pragma once

#include <QString>

// How the workbench and its companion programs find each other: program
// names (as the maker's programs know them), mutexes and window properties.
namespace ORBCompanion {

// The property by which the closer finds the workbench's window to ask it to exit.
inline const QString MainWindowProperty = QStringLiteral("ORB_MAIN_FRAME");
inline const QString SkinSyncProperty = QStringLiteral("SKIN_SYNC_WITH_ORB");
inline const QString MainFrameProperty = QStringLiteral("MAIN_FRAME");
// The window that is told "LOGINEDN" and "LOGOUT".
inline const QString SignInObserverProperty = QStringLiteral("ORB_GNT_FRAME");
// A named mutex is matched by its exact text, so these strings must stay identical in every
// program that opens them.
inline const QString SingleInstanceMutex = QStringLiteral("ORB-{2A81BC55-E64A-4F02-B7FF-AAACB826B74}");

// The closer compares these names with processes ignoring case, and the path builders pass them
// through PlatformNames::fileName.
inline const QString SoftwareManagerProgram = QStringLiteral("Pakmon.exe");
inline const QString SoftwareManagerMutex = QStringLiteral("SINGLETON_PAKMON_{DB83E54A-4F10-4640-A29E-DCD6666EFB29}");
// The closer looks up the software manager's window by this property to send it the exit request.
inline const QString SoftwareManagerProperty = QStringLiteral("PAKMON_MAIN_FRAME");
inline const QString SoftwareManagerSilentStart = QStringLiteral("-orbsilentstart");

inline const QString UpdaterProgram = QStringLiteral("ORBUpdate.exe");
inline const QString UpdaterMutex = QStringLiteral("ORBUpdate-{1422A2FA-CE15-46BE-8242-169919D3089B}");
inline const QString UpdaterProperty = QStringLiteral("ORBUpdate_Main_Frame");
inline const QString UpdaterCheck = QStringLiteral("-Check");
inline const QString UpdaterShowWizard = QStringLiteral("-ShowWizard");

inline const QString DeskStarterProgram = QStringLiteral("ORBStart.exe");
inline const QString DeskStarterMutex = QStringLiteral("TolvanDesk-{C43603FE-7323-438B-AD3D-3B44EC5B67AB}");
// The closer uses this property in the same way to reach the desk starter's window.
inline const QString DeskStarterProperty = QStringLiteral("ORB_START_FRAME");

inline const QString LoaderProgram = QStringLiteral("ORBLoader.exe");
// CrashFilter starts this program from the workbench's own folder.
inline const QString CrashReporterProgram = QStringLiteral("ORBCrash.exe");
// The closer ends the fast-start program directly, without asking a window.
inline const QString FastStartProgram = QStringLiteral("Quickel.exe");
inline const QString FileGuardProperty = QStringLiteral("VAULTRY_MAIN_FRAME");

} // namespace ORBCompanion
