#pragma once

#include <QString>

// The registry keys the workbench and its sibling programs share. The
// registry ignores case, so the two spellings "Software" and "SoftWare" that
// the programs have always used name the same keys.
namespace ORBRegistryRoots {

inline const QString Root = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB");
inline const QString Options = QStringLiteral("HKEY_CURRENT_USER\\SoftWare\\Kelmar\\ORB\\Options");
inline const QString MachineOptions = QStringLiteral("HKEY_LOCAL_MACHINE\\SoftWare\\Kelmar\\ORB\\Options");
inline const QString Channels = QStringLiteral("HKEY_CURRENT_USER\\SoftWare\\Kelmar\\ORB\\Channels");
inline const QString Apps = QStringLiteral("HKEY_CURRENT_USER\\SoftWare\\Kelmar\\ORB\\Apps");
inline const QString Skin = QStringLiteral("HKEY_CURRENT_USER\\SoftWare\\Kelmar\\ORB\\Skin");
inline const QString MultiVersion = QStringLiteral("HKEY_CURRENT_USER\\SoftWare\\Kelmar\\ORB\\MultiVersion");
inline const QString MachineRoot = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmar\\ORB");
inline const QString Debug = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB\\Debug");
// Base addresses of the maker's web services, one value per service.
inline const QString Services = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB\\Services");
inline const QString InternetSettings =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// Values of Root.
inline const QString PathValue = QStringLiteral("Path");
inline const QString VersionValue = QStringLiteral("Version");
inline const QString UserNameValue = QStringLiteral("UserName");
// The edition: 2 release, 1 preview, anything else a test build.
inline const QString EditionTagValue = QStringLiteral("tag");
inline const QString HardwareIdValue = QStringLiteral("HardWardID");

// Values of MachineRoot.
inline const QString ChannelVersionValue = QStringLiteral("ChannelVersion");

// Trace switches under Debug.
inline const QString TraceLogValue = QStringLiteral("TraceLog");
inline const QString TraceLevelValue = QStringLiteral("TraceLevel");
// Mirrors every usage record into "userTraceLog.txt" in the install folder.
inline const QString UserTraceLogValue = QStringLiteral("UserTraceLog");
// Milliseconds the workbench waits after start before it checks its
// channels (0 or missing: at once); lets a test publish to a running one.
inline const QString ChannelCheckDelayValue = QStringLiteral("ChannelCheckDelayMs");

} // namespace ORBRegistryRoots
