#pragma once

#include "ORBChannelsUpdateInfo.h"

#include <QObject>
#include <QStringList>

#include <atomic>

// Installs downloaded channel packages, each into a new version folder of
// its channel ("<install root>/<path>/<version>/"), records the versions in
// the registry, reports each install to the workbench service and finally
// puts a newly downloaded channel list in place. Lives on the channel
// manager's thread.
class ORBChannelInstaller : public QObject
{
    Q_OBJECT
public:
    ORBChannelInstaller(const QString &applicationFolder, const QString &userDataFolder, QObject *parent = nullptr);

    // Stops before the next package; callable from any thread.
    void cancel() { m_cancelled = true; }

signals:
    // After every startInstallSlot: the channels installed and those that
    // failed (left as they were, offered again at the next check).
    void installFinished(QStringList installed, QStringList failed);
    // A new channel list took the old one's place (before installFinished).
    void channelListReplaced();

public slots:
    void setVersionInfoSlot(ORBChannelsUpdateInfo channelsInfo);
    void startInstallSlot(ORBChannelsDownloadPathMap channelPathList);

private:
    // false when the package was refused or could not be installed.
    bool install(const ORBChannelUpdateItem &item, const QString &packagePath);
    bool putChannelListInPlace();
    void reportInstalled(int dbid);

    QString m_applicationFolder;
    QString m_userDataFolder;
    ORBChannelsUpdateInfo m_info;
    std::atomic_bool m_cancelled{false};
};
