#pragma once

#include "ORBChannels.h"

#include <QObject>
#include <QThread>

class ORBChannelDownload;
class ORBChannelInstaller;
class ORBChannelUpdate;

// The owner of the channel list and of the workers that keep the channels
// current: the update check, the download and the installer, which live on
// the manager's own thread and pass their results on by queued signals.
class ORBChannelManager : public QObject
{
    Q_OBJECT
public:
    // The process's manager, made on first use for this program's folder
    // and the user's data folder.
    static ORBChannelManager *instance();

    ORBChannelManager(const QString &applicationFolder, const QString &userDataFolder, QObject *parent = nullptr);
    // Cancels the workers and waits a bounded time for their thread.
    ~ORBChannelManager() override;

    void loadChannels() { m_channels.load(m_applicationFolder); }
    int count() const { return m_channels.count(); }
    const ORBChannel *channel(int index) const { return m_channels.at(index); }
    int indexOf(const QString &text) const { return m_channels.indexOf(text); }
    const ORBChannels &channels() const { return m_channels; }

    // Runs the update check once on the manager's thread; the download and
    // the install follow from it.
    void startChecking();
    // One more check on the manager's thread, after whatever it is doing:
    // a new channel list's packages are asked for with that list in place.
    void checkAgain();

    ORBChannelUpdate *updater() const { return m_update; }
    ORBChannelDownload *downloader() const { return m_download; }
    ORBChannelInstaller *installer() const { return m_installer; }

    static constexpr int StopWaitMs = 30000;

private:
    QString m_applicationFolder;
    ORBChannels m_channels;
    QThread m_thread;
    ORBChannelUpdate *m_update = nullptr;
    ORBChannelDownload *m_download = nullptr;
    ORBChannelInstaller *m_installer = nullptr;
};
