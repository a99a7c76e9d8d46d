#pragma once

#include "ORBChannelsUpdateInfo.h"
#include "core/ORBDownloadLibrary.h"

#include <QObject>

#include <map>
#include <memory>

// Downloads the packages an update check offered, all at once in the
// background through the download library, to
// "<user data>/channel/packages/<name><version>.zip". A package whose answer
// carried an MD5 is kept only when it matches. Lives on the channel
// manager's thread; the library's reports reach it queued.
class ORBChannelDownload : public QObject
{
    Q_OBJECT
public:
    explicit ORBChannelDownload(const QString &userDataFolder, QObject *parent = nullptr);
    // Stops the downloads still running.
    ~ORBChannelDownload() override;

    QString packagePath(const ORBChannelUpdateItem &item) const;

signals:
    void downloadFinished(ORBChannelsDownloadPathMap channelPathList);

public slots:
    void startDownloadSlot(ORBChannelsUpdateInfo infos);

private:
    struct Task;
    static void progress(CV_TaskHandle handle, int state, int percent, void *context);
    void taskReport(quint64 serial, int state, int percent);
    void finishTask(const Task *task, bool complete);

    QString m_userDataFolder;
    ORBChannelsUpdateInfo m_info;
    ORBChannelsDownloadPathMap m_paths;
    // The running downloads by channel name; each is its callback's context.
    std::map<QString, std::unique_ptr<Task>> m_running;
    quint64 m_lastSerial = 0;
};
