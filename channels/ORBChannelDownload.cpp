#include "ORBChannelDownload.h"

#include "ChannelsLog.h"
#include "ORBChannelNames.h"
#include "ORBInstallTree.h"
#include "ORBPackageFile.h"
#include "core/ORBDownloadTasks.h"

#include <QDir>
#include <QFile>

#include <algorithm>

struct ORBChannelDownload::Task
{
    ORBChannelDownload *owner = nullptr;
    QString name;
    QString url;
    QString path;
    QString md5;
    quint64 serial = 0;
};

ORBChannelDownload::ORBChannelDownload(const QString &userDataFolder, QObject *parent)
    : QObject(parent)
    , m_userDataFolder(userDataFolder)
{
}

ORBChannelDownload::~ORBChannelDownload()
{
    // The library waits for a running callback of the task, so no callback
    // sees a task of ours after this.
    for (const auto &running : m_running)
        ORBDownloadTasks::instance().deleteTask(running.second->url);
}

QString ORBChannelDownload::packagePath(const ORBChannelUpdateItem &item) const
{
    return m_userDataFolder + ORBChannelNames::UserChannelFolder + QLatin1Char('/') + ORBChannelNames::PackageFolder
           + QLatin1Char('/') + item.name + item.version + QStringLiteral(".zip");
}

void ORBChannelDownload::startDownloadSlot(ORBChannelsUpdateInfo infos)
{
    m_info = infos;
    m_paths.clear();
    for (const ORBChannelUpdateItem &item : qAsConst(m_info.channels)) {
        if (!item.url.contains(QLatin1String("http://")) || m_running.count(item.name))
            continue;
        // Both texts name a file: nothing that could leave the folder.
        if (!ORBInstallTree::isContainedRelativePath(item.name) || item.name.contains(QLatin1Char('/'))
            || item.name.contains(QLatin1Char('\\')) || !ORBInstallTree::isDottedVersion(item.version)) {
            qCWarning(lcChannels) << "refused to download a package named" << item.name << item.version;
            continue;
        }
        const QString path = packagePath(item);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A complete file left from an earlier check is fetched anew; the
        // library continues an unfinished one under its own name.
        QFile::remove(path);
        auto task = std::make_unique<Task>(Task{this, item.name, item.url, path, item.md5, ++m_lastSerial});
        // An address some other download is fetching would never report to us.
        if (ORBDownloadTasks::instance().contains(item.url)
            || !ORBDownloadTasks::instance().createTask(item.url, path, &ORBChannelDownload::progress, task.get())) {
            qCWarning(lcChannels) << "could not start the download of" << item.name;
            continue;
        }
        m_paths.insert(item.name, path);
        m_running.emplace(item.name, std::move(task));
    }
    if (m_running.empty())
        emit downloadFinished(m_paths);
}

void ORBChannelDownload::progress(CV_TaskHandle, int state, int percent, void *context)
{
    // On a thread of the library: everything else happens on ours.
    // The task lives until its download is deleted, which waits for this
    // callback; by the time the queued report runs it may be gone, so the
    // report names it by its serial number.
    const auto *task = static_cast<const Task *>(context);
    ORBChannelDownload *owner = task->owner;
    const quint64 serial = task->serial;
    QMetaObject::invokeMethod(
        owner, [owner, serial, state, percent] { owner->taskReport(serial, state, percent); }, Qt::QueuedConnection);
}

void ORBChannelDownload::taskReport(quint64 serial, int state, int percent)
{
    const auto running = std::find_if(m_running.cbegin(), m_running.cend(),
                                      [serial](const auto &entry) { return entry.second->serial == serial; });
    if (running == m_running.cend())
        return;
    if (state == CV_StateWaiting || state == CV_StateConnecting || state == CV_StateReceiving)
        return;
    finishTask(running->second.get(), state == CV_StateComplete && percent == 100);
}

void ORBChannelDownload::finishTask(const Task *task, bool complete)
{
    ORBDownloadTasks::instance().deleteTask(task->url);
    if (complete && !ORBPackageFile::md5Matches(task->path, task->md5)) {
        qCWarning(lcChannels) << "the package of" << task->name << "does not match its MD5";
        complete = false;
    }
    if (!complete) {
        QFile::remove(task->path);
        m_paths.remove(task->name);
    }
    const QString name = task->name;
    m_running.erase(name);
    if (m_running.empty())
        emit downloadFinished(m_paths);
}
