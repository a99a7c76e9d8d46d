/*
 * Runs the update check on the manager's thread and builds the ORBChannelsUpdateInfo that
 * checkUpdateOver hands to the download and the installer. startCheckSlot takes the steps in order
 * and stops at a network failure or on cancellation. refreshChannelList asks whether a newer
 * channel list exists and fetches it into the user data folder, filling the list part of m_info.
 * askForUpgrades asks about the channels in the list now in use and fills m_channelsById, which
 * readUpgradeAnswer needs to give each offered package its name and path. Requests block, so
 * m_cancelled is checked between them.
 */
#include "ORBChannelUpdate.h"

#include "ChannelsLog.h"
#include "ORBChannelConfig.h"
#include "ORBChannelNames.h"
#include "ORBPackageFile.h"
#include "core/ORBDownloadLibrary.h"
#include "core/ORBProduct.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/FileVersionRecord.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

QJsonObject objectOf(const QString &answer)
{
    // Text that is not a JSON object gives an empty object, so every lookup on it falls back to
    // its default.
    return QJsonDocument::fromJson(answer.toUtf8()).object();
}

QString workbenchBase()
{
    return ORBServiceHosts::baseUrl(ORBServiceHosts::WorkbenchService);
}

} // namespace

ORBChannelUpdate::ORBChannelUpdate(const QString &applicationFolder, const QString &userDataFolder, QObject *parent)
    : QObject(parent)
    , m_applicationFolder(applicationFolder)
    , m_userDataFolder(userDataFolder)
{
}

QString ORBChannelUpdate::channelInfoUrl(const QString &version, int tag, const QString &updatedAt)
{
    return ORBChannelNames::ChannelInfoRequest.arg(workbenchBase(), version, QString::number(tag), updatedAt);
}

QString ORBChannelUpdate::upgradeUrl(const QString &version, int tag, const QString &ids, const QString &versions)
{
    return ORBChannelNames::ChannelUpgradeRequest.arg(workbenchBase(), version, QString::number(tag), ids, versions);
}

void ORBChannelUpdate::startCheckSlot()
{
    // Each check starts from an empty answer and an empty id map.
    m_info = ORBChannelsUpdateInfo();
    m_channelsById.clear();
    const QString program = m_applicationFolder + QLatin1Char('/') + PlatformNames::fileName(ORBProduct::ExecutableName);
    // Without the executable the version sent is empty; without a registry value the tag is 0.
    const QString version = QFile::exists(program) ? FileVersionRecord::read(program) : QString();
    const int tag = RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::EditionTagValue, 0).toInt();

    // With m_onlyChannels set the list is not refreshed; a failed refresh has already emitted
    // netWorkError.
    if (m_cancelled || (m_onlyChannels.isEmpty() && !refreshChannelList(version, tag)))
        return;
    if (m_cancelled)
        return;
    // The question uses the list in the application folder, so a list fetched just now is only
    // asked about once the installer has put it in place and a later check runs.
    m_upgradeAnswer = askForUpgrades(version, tag);
    if (m_upgradeAnswer.isEmpty()) {
        emit netWorkError();
        return;
    }
    if (m_cancelled)
        return;
    readUpgradeAnswer(m_upgradeAnswer);
    if (!m_cancelled)
        emit checkUpdateOver(m_info);
}

bool ORBChannelUpdate::refreshChannelList(const QString &version, int tag)
{
    // The stamp of the list in use goes with the question.
    const QString updatedAt = ORBChannelConfig(m_applicationFolder).updatedAt();
    m_listAnswer = ORBDownloadLibrary::httpGet(channelInfoUrl(version, tag, updatedAt));
    if (m_listAnswer.isEmpty()) {
        emit netWorkError();
        return false;
    }
    const QJsonObject answer = objectOf(m_listAnswer);
    // An answer without a newer list is still a success, and the check goes on with the list in
    // use.
    if (!answer.value(QStringLiteral("has_info")).toBool())
        return true;
    const QString url = answer.value(QStringLiteral("url")).toString();
    if (!url.contains(QLatin1String("http://")) || m_cancelled)
        return true;
    const QString folder = m_userDataFolder + ORBChannelNames::UserChannelFolder;
    const QString listPath = folder + QLatin1Char('/') + ORBChannelNames::ChannelListFile;
    // A fetched list is kept only when its MD5 matches the answer's; otherwise it is removed and
    // the check goes on with the old list.
    if (!QDir().mkpath(folder) || !ORBDownloadLibrary::downloadTinyFile(url, listPath)
        || !ORBPackageFile::md5Matches(listPath, answer.value(QStringLiteral("md5")).toString())) {
        QFile::remove(listPath);
        qCWarning(lcChannels) << "the new channel list could not be downloaded whole from" << url;
        return true;
    }
    m_info.newList = true;
    m_info.listPath = listPath;
    m_info.updatedAt = answer.value(QStringLiteral("updated_at")).toString();
    // dbid is -1 when the answer carries none.
    m_info.dbid = answer.value(QStringLiteral("dbid")).toInt(-1);
    return true;
}

QString ORBChannelUpdate::askForUpgrades(const QString &version, int tag)
{
    QString ids;
    QString versions;
    const ORBChannelConfig config(m_applicationFolder);
    const auto list = config.openChannelList();
    for (const QString &group : list->childGroups()) {
        list->beginGroup(group);
        // Entries of type 3 are never asked about.
        const int type = list->value(QStringLiteral("type")).toInt();
        const QString path = list->value(QStringLiteral("path")).toString();
        const QString name = ORBChannelConfig::channelName(list->value(QStringLiteral("fileName")).toString());
        const int id = list->value(QStringLiteral("id")).toInt();
        list->endGroup();
        if (type == 3 || (!m_onlyChannels.isEmpty() && !m_onlyChannels.contains(name)))
            continue;
        ids += QString::number(id) + QLatin1Char(',');
        versions += ORBChannelConfig::installedVersion(name) + QLatin1Char(',');
        // Stored as "name,path"; readUpgradeAnswer splits at the first comma, so the path may hold
        // commas but the name may not.
        m_channelsById.insert(id, name + QLatin1Char(',') + path);
    }
    // Drops the trailing comma; with no channel asked about, both stay empty.
    ids.chop(1);
    versions.chop(1);
    return ORBDownloadLibrary::httpGet(upgradeUrl(version, tag, ids, versions));
}

void ORBChannelUpdate::readUpgradeAnswer(const QString &answer)
{
    const QJsonObject object = objectOf(answer);
    // Without can_update, canUpdate stays false and no channel is offered.
    if (!object.value(QStringLiteral("can_update")).toBool())
        return;
    m_info.canUpdate = true;
    for (const QJsonValue &value : object.value(QStringLiteral("channels")).toArray()) {
        const QJsonObject channel = value.toObject();
        if (channel.isEmpty())
            continue;
        ORBChannelUpdateItem item;
        // c_id is -1 when absent, which matches no listed channel.
        item.cId = channel.value(QStringLiteral("c_id")).toInt(-1);
        item.url = channel.value(QStringLiteral("url")).toString();
        item.version = channel.value(QStringLiteral("version")).toString();
        item.dbid = channel.value(QStringLiteral("dbid")).toInt(-1);
        item.md5 = channel.value(QStringLiteral("md5")).toString();
        const auto known = m_channelsById.constFind(item.cId);
        // An item whose c_id was not asked about keeps an empty name and path.
        if (known != m_channelsById.cend()) {
            item.name = known->section(QLatin1Char(','), 0, 0);
            item.path = known->section(QLatin1Char(','), 1);
        }
        m_info.channels.append(item);
    }
}
