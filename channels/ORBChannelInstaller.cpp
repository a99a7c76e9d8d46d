/*
 * Installs the packages the download step delivered and may then put a new channel list in place.
 * setVersionInfoSlot must have stored the update check's answer before startInstallSlot runs,
 * because each package is matched to that answer by channel name. For each package, install
 * validates the name, path and version, stages the files into the version folder through
 * ORBStagedInstall, records the version in the registry and reports the package's dbid to the
 * workbench service. The new list is copied into the application folder only when no package of
 * the run failed.
 */
#include "ORBChannelInstaller.h"

#include "ChannelsLog.h"
#include "ORBChannelConfig.h"
#include "ORBChannelNames.h"
#include "ORBInstallTree.h"
#include "ORBStagedInstall.h"
#include "core/ORBDownloadLibrary.h"
#include "core/ORBServiceHosts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

ORBChannelInstaller::ORBChannelInstaller(const QString &applicationFolder, const QString &userDataFolder,
                                         QObject *parent)
    : QObject(parent)
    , m_applicationFolder(applicationFolder)
    , m_userDataFolder(userDataFolder)
{
}

void ORBChannelInstaller::setVersionInfoSlot(ORBChannelsUpdateInfo channelsInfo)
{
    m_info = channelsInfo;
}

void ORBChannelInstaller::startInstallSlot(ORBChannelsDownloadPathMap channelPathList)
{
    QStringList installed;
    QStringList failed;
    // m_cancelled is read before each package, so cancel() from another thread stops the run
    // between packages, not inside one.
    for (auto entry = channelPathList.cbegin(); entry != channelPathList.cend() && !m_cancelled; ++entry) {
        for (const ORBChannelUpdateItem &item : qAsConst(m_info.channels)) {
            // An entry whose channel is not in the stored answer, or whose file is gone, is
            // neither installed nor failed and appears in neither list.
            if (item.name != entry.key() || !QFile::exists(entry.value()))
                continue;
            if (install(item, entry.value()))
                installed.append(item.name);
            else
                failed.append(item.name);
            // Only the first item carrying the entry's name is installed.
            break;
        }
    }
    // A list whose packages did not all arrive waits for the next check,
    // which offers them and the list again.
    if (!m_cancelled && m_info.newList && failed.isEmpty() && putChannelListInPlace()) {
        // The list's own dbid is reported only after both of its files were written.
        reportInstalled(m_info.dbid);
        emit channelListReplaced();
    }
    // Emitted on every run, also when cancelled or when nothing was installed, so listeners get
    // one answer per startInstallSlot.
    emit installFinished(installed, failed);
}

bool ORBChannelInstaller::install(const ORBChannelUpdateItem &item, const QString &packagePath)
{
    const QString root = ORBInstallTree::installRoot(m_applicationFolder);
    const QString target = root + QLatin1Char('/') + QString(item.path).replace(QLatin1Char('\\'), QLatin1Char('/'))
                           + QLatin1Char('/') + item.version;
    // A path or name that isContainedRelativePath rejects, a name with any folder separator, a
    // version that is not dotted, or a target outside the root refuses the package, and its file
    // is deleted.
    if (!ORBInstallTree::isContainedRelativePath(item.path) || !ORBInstallTree::isDottedVersion(item.version)
        || !ORBInstallTree::isContainedRelativePath(item.name) || item.name.contains(QLatin1Char('/'))
        || item.name.contains(QLatin1Char('\\')) || !ORBInstallTree::isInside(root, target)) {
        qCWarning(lcChannels) << "refused a package that would leave the install root:" << item.name << item.path
                              << item.version;
        QFile::remove(packagePath);
        return false;
    }
    QString error;
    // When staging fails, the package file stays where it is.
    if (!ORBStagedInstall::install(packagePath, target, &error)) {
        qCWarning(lcChannels) << "installing" << item.name << item.version << "failed:" << error;
        return false;
    }
    // The version is recorded only after the files are in place; if the registry refuses it, the
    // install counts as failed even though the folder exists.
    if (!ORBChannelConfig::setInstalledVersion(item.name, item.version)) {
        qCWarning(lcChannels) << "the registry did not take the version of" << item.name;
        return false;
    }
    QFile::remove(packagePath);
    reportInstalled(item.dbid);
    return true;
}

bool ORBChannelInstaller::putChannelListInPlace()
{
    // The new info file is written beside the downloaded list under the user data folder, then
    // both are copied over the application folder's files.
    const QString folder = m_userDataFolder + ORBChannelNames::UserChannelFolder + QLatin1Char('/');
    const QString newInfo = folder + ORBChannelNames::ChannelInfoFile;
    {
        const auto info = ORBChannelConfig::openIni(newInfo);
        info->setValue(ORBChannelNames::InfoGroup + QLatin1Char('/') + ORBChannelNames::UpdatedAtKey,
                       m_info.updatedAt);
        info->sync();
        if (info->status() != QSettings::NoError)
            return false;
    }
    const ORBChannelConfig config(m_applicationFolder);
    // The list is copied before its info file, so the stamp moves on only after the list it
    // describes is in place.
    const QPair<QString, QString> files[] = {{m_info.listPath, config.channelListPath()},
                                             {newInfo, config.channelInfoPath()}};
    for (const auto &file : files) {
        QFile source(file.first);
        // QSaveFile replaces the target only on commit, so a copy that fails leaves the old file
        // whole.
        QSaveFile target(file.second);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)
            || target.write(source.readAll()) < 0 || !target.commit()) {
            qCWarning(lcChannels) << "could not put" << file.second << "in place";
            return false;
        }
    }
    return true;
}

void ORBChannelInstaller::reportInstalled(int dbid)
{
    // The POST's result is not looked at; an install counts as done whether or not the report
    // arrives.
    ORBDownloadLibrary::httpPost(ORBChannelNames::ChannelInstalledReport.arg(
        ORBServiceHosts::baseUrl(ORBServiceHosts::WorkbenchService), QString::number(dbid)));
}
