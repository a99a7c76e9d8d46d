#pragma once

#include <QString>

// Names the channel workers share with the workbench service, the updater
// and the maker's other programs.
namespace ORBChannelNames {

// Files of the application folder, and their new copies under "channel/" in
// the user data folder.
inline const QString ChannelListFile = QStringLiteral("channel.ini");
inline const QString ChannelInfoFile = QStringLiteral("channelinfo.ini");
inline const QString UserChannelFolder = QStringLiteral("channel");
// Under UserChannelFolder: where packages wait between download and install.
inline const QString PackageFolder = QStringLiteral("packages");
inline const QString InfoGroup = QStringLiteral("config");
inline const QString UpdatedAtKey = QStringLiteral("updateAt");
// The stamp of a workbench that never received a channel list.
inline const QString NeverUpdated = QStringLiteral("200001010101");

// Registry: one subkey per application channel under ORBRegistryRoots::Channels.
inline const QString VersionValue = QStringLiteral("Version");
inline const QString NoVersion = QStringLiteral("0.0.0.0");
// Under ORBRegistryRoots::Root: the day of the last update, as an OLE date.
inline const QString UpdateTimeValue = QStringLiteral("UpdateTime");

// The workbench's own channel: it lives in a version folder of it.
inline const QString WorkbenchChannel = QStringLiteral("ORBHomePage");
inline const QString ChannelsFolder = QStringLiteral("Channels");
inline const QString AppsFolder = QStringLiteral("Apps");
inline const QString UpdateFolder = QStringLiteral("Update");

inline const QString CleanupMutex = QStringLiteral("ORBAppsCleanup-{8F07F40B-4295-4EBE-959A-5F9CFADC947C}");

// Requests to the workbench service; the doubled "&&" is what the service
// has always been sent.
inline const QString ChannelInfoRequest =
    QStringLiteral("%1/api/v1/channel/info?version=%2&&tag=%3&&updated_at=%4");
inline const QString ChannelUpgradeRequest =
    QStringLiteral("%1/api/v1/channel/check_for_upgrade?version=%2&&tag=%3&&c_id=%4&&c_version=%5");
inline const QString ChannelInstalledReport = QStringLiteral("%1/api/v1/channel?dbid=%2");
inline const QString UpdaterUpgradeRequest = QStringLiteral("%1/api/v1/check_for_upgrade/vupdate?version=%2&tag=%3");

} // namespace ORBChannelNames
