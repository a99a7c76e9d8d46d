/*
 * Runs one updater upgrade on the worker thread. threadRun skips it while the updater's mutex
 * exists. upgrade() asks the workbench service, validates the answer, downloads the package into
 * the user data folder and installs it through a staged install. download() turns the download
 * library's callbacks into a blocking wait. The package file is removed after every attempt that
 * reached the download.
 */
#include "ORBUpgradeForUpdateThread.h"

#include "ChannelsLog.h"
#include "ORBChannelNames.h"
#include "ORBInstallTree.h"
#include "ORBPackageFile.h"
#include "ORBStagedInstall.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBDownloadTasks.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/FileVersionRecord.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>

#include <atomic>

namespace {

// Shared between download() and the progress callback: the callback sets complete and then
// releases ended when the task stops.
struct DownloadWait
{
    QSemaphore ended;
    std::atomic_bool complete{false};
};

void downloadProgress(CV_TaskHandle, int state, int percent, void *context)
{
    // In-progress states are ignored. Any other state ends the wait, and only a complete state at
    // 100 percent counts as success.
    if (state == CV_StateWaiting || state == CV_StateConnecting || state == CV_StateReceiving)
        return;
    auto *wait = static_cast<DownloadWait *>(context);
    wait->complete = state == CV_StateComplete && percent == 100;
    wait->ended.release();
}

} // namespace

ORBUpgradeForUpdateThread::ORBUpgradeForUpdateThread(const QString &applicationFolder, const QString &userDataFolder,
                                                     QObject *parent)
    : ORBThread(parent)
    , m_applicationFolder(applicationFolder)
    , m_userDataFolder(userDataFolder)
{
}

QString ORBUpgradeForUpdateThread::updaterFolder() const
{
    return QDir::cleanPath(m_applicationFolder + QStringLiteral("/../") + ORBChannelNames::UpdateFolder);
}

void ORBUpgradeForUpdateThread::threadRun()
{
    // A running updater keeps its files; it is upgraded at a later check.
    if (!ORBMutexUtils::mutexExists(ORBCompanion::UpdaterMutex))
        upgrade();
    emit sigChecked();
}

void ORBUpgradeForUpdateThread::upgrade()
{
    const QString updater = updaterFolder() + QLatin1Char('/') + PlatformNames::fileName(ORBCompanion::UpdaterProgram);
    const int tag = RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::EditionTagValue, 0).toInt();
    const QString request = ORBChannelNames::UpdaterUpgradeRequest.arg(
        ORBServiceHosts::baseUrl(ORBServiceHosts::WorkbenchService), FileVersionRecord::read(updater),
        QString::number(tag));
    // An empty or malformed reply parses to an empty object, whose can_update reads false, so
    // nothing is done.
    const QJsonObject answer = QJsonDocument::fromJson(ORBDownloadLibrary::httpGet(request).toUtf8()).object();
    if (!answer.value(QStringLiteral("can_update")).toBool())
        return;
    const QString url = answer.value(QStringLiteral("url")).toString();
    const QString version = answer.value(QStringLiteral("version")).toString();
    const QString md5 = answer.value(QStringLiteral("md5")).toString();
    // The version names a file; the MD5 is what makes the package trusted.
    if (!ORBInstallTree::isDottedVersion(version) || md5.isEmpty()) {
        qCWarning(lcChannels) << "refused an updater upgrade without a version or an MD5";
        return;
    }
    const QString folder = m_userDataFolder + ORBChannelNames::UpdateFolder;
    const QString package = folder + QStringLiteral("/ORBUpdate") + version + QStringLiteral(".zip");
    QDir().mkpath(folder);
    // A file left by an earlier attempt is removed so it cannot be taken for this download.
    QFile::remove(package);
    if (!download(url, package))
        return;
    QString error;
    // Only a package that matches its MD5 and is a zip archive is installed; a 7z package is
    // refused here.
    if (!ORBPackageFile::md5Matches(package, md5) || ORBPackageFile::formatOf(package) != ORBPackageFile::Zip) {
        qCWarning(lcChannels) << "the updater package does not match its MD5 or is no zip archive";
    } else if (!ORBStagedInstall::install(package, updaterFolder(), &error)) {
        qCWarning(lcChannels) << "installing the updater failed:" << error;
    }
    QFile::remove(package);
}

bool ORBUpgradeForUpdateThread::download(const QString &url, const QString &path)
{
    ORBDownloadTasks &tasks = ORBDownloadTasks::instance();
    // An address another download is fetching would never report here.
    DownloadWait wait;
    if (tasks.contains(url) || !tasks.createTask(url, path, &downloadProgress, &wait))
        return false;
    // Blocks this thread for at most DownloadLimitMs, 30 minutes, until the callback reports an
    // end.
    const bool ended = wait.ended.tryAcquire(1, DownloadLimitMs);
    // Waits for a running callback, so wait is not used after this.
    tasks.deleteTask(url);
    // A timeout or a failed download leaves no partial file behind.
    if (!ended || !wait.complete)
        QFile::remove(path);
    return ended && wait.complete;
}
