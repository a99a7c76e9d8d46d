/*
 * Deletes version folders no longer in use, in three passes run in order: the workbench's older
 * sibling versions, each listed channel's other versions, and each application's folders other
 * than its registry version. Every pass goes through removeOtherVersions. It checks that the
 * parent lies inside the install root, and it skips links, the folder to keep and names not shaped
 * like versions. cleanupSuccess is emitted after the passes, and also when the folder is not an
 * installed one. On a day without an update nothing runs and nothing is emitted.
 */
#include "ORBDirectoryCleanupThread.h"

#include "ChannelsLog.h"
#include "ORBChannelNames.h"
#include "ORBInstallTree.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBVersion.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFileInfo>

// The folder is made absolute and cleaned so that it compares equal to the absolute path of a
// listed entry. The install root is derived from this cleaned form.
ORBDirectoryCleanupThread::ORBDirectoryCleanupThread(const QString &applicationFolder, const QStringList &programs,
                                                     QObject *parent)
    : ORBThread(parent)
    , m_applicationFolder(QDir::cleanPath(QFileInfo(applicationFolder).absoluteFilePath()))
    , m_installRoot(ORBInstallTree::installRoot(m_applicationFolder))
    , m_programs(programs)
    , m_today(QDate::currentDate())
{
}

qint64 ORBDirectoryCleanupThread::oleDay(const QDate &date)
{
    // OLE day 0 is 1899-12-30, so 1899-12-31 gives 1 and 1900-01-01 gives 2.
    return QDate(1899, 12, 30).daysTo(date);
}

bool ORBDirectoryCleanupThread::isUpdateDay() const
{
    const qint64 day = RegistrySettings(ORBRegistryRoots::Root).value(ORBChannelNames::UpdateTimeValue, 0).toLongLong();
    // A stored 0 means no update day was ever recorded, which counts as an update day.
    return day == 0 || day == oleDay(m_today);
}

void ORBDirectoryCleanupThread::threadRun()
{
    if (!isUpdateDay())
        return;
    // The cleanup mutex is created before any folder is touched, and the object lives until the
    // run ends.
    ORBMutexUtils mutex;
    mutex.createMutex(ORBChannelNames::CleanupMutex);
    if (ORBInstallTree::isInstalledApplicationFolder(m_applicationFolder)) {
        cleanWorkbench();
        cleanChannels();
        cleanApps();
    }
    emit cleanupSuccess();
}

void ORBDirectoryCleanupThread::cleanWorkbench()
{
    // A newer folder is an upgrade installed while this version runs; the
    // loader starts it next time, and that run removes this one.
    const QFileInfo folder(m_applicationFolder);
    removeOtherVersions(folder.absolutePath(), folder.fileName(), true);
}

void ORBDirectoryCleanupThread::cleanChannels()
{
    for (const QString &program : qAsConst(m_programs)) {
        const QFileInfo versionFolder(QFileInfo(program).absolutePath());
        const QString version = versionFolder.fileName();
        // Without an installed version there is nothing to tell the old
        // folders from the one in use.
        if (version == ORBChannelNames::NoVersion || !ORBInstallTree::isVersionFolderName(version))
            continue;
        removeOtherVersions(versionFolder.absolutePath(), version, false);
    }
}

void ORBDirectoryCleanupThread::cleanApps()
{
    const QString apps = m_installRoot + QLatin1Char('/') + ORBChannelNames::AppsFolder;
    if (QFileInfo(apps).isSymLink())
        return;
    const RegistrySettings registry(ORBRegistryRoots::Apps);
    for (const QFileInfo &app : QDir(apps).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (app.isSymLink())
            continue;
        // The version is read from the Apps registry key named after the folder. A missing value
        // gives NoVersion, and that app is left alone.
        const QString version =
            registry.value(app.fileName() + QLatin1Char('/') + ORBChannelNames::VersionValue, ORBChannelNames::NoVersion)
                .toString();
        if (version != ORBChannelNames::NoVersion && !version.isEmpty())
            removeOtherVersions(app.absoluteFilePath(), version, false);
    }
}

void ORBDirectoryCleanupThread::removeOtherVersions(const QString &parent, const QString &keep, bool keepNewer)
{
    if (!ORBInstallTree::isInside(m_installRoot, parent) || QFileInfo(parent).isSymLink())
        return;
    for (const QFileInfo &entry : QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString name = entry.fileName();
        // Files and folders whose names are not version-shaped are never touched, whatever the
        // parent holds.
        if (name == keep || !ORBInstallTree::isVersionFolderName(name))
            continue;
        if (keepNewer && ORBVersion::compare(name, keep) > 0)
            continue;
        // The running program's own folder stays, whatever the lists say.
        if (entry.absoluteFilePath() == m_applicationFolder)
            continue;
        removeFolder(entry.absoluteFilePath());
    }
}

void ORBDirectoryCleanupThread::removeFolder(const QString &path)
{
    const QFileInfo folder(path);
    // A link is removed as a link: what it points to is not ours.
    const bool removed = folder.isSymLink() ? QFile::remove(path) : QDir(path).removeRecursively();
    // A failed removal is only logged; the remaining folders are still tried.
    if (!removed)
        qCWarning(lcChannels) << "could not remove the old version folder" << path;
}
