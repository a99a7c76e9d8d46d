/*
 * Refreshes three cached dictionary files for the update service on a worker thread. threadRun
 * first downloads the server configuration and reads it with readServerConfig, which lays cache
 * lifetimes and source URLs over built-in defaults. It then asks isStale about each cached file
 * and fetches the stale ones. The region dictionary instead goes through updateRegionDictionary,
 * which queries a tool-info service, downloads a zip and extracts one entry. All paths come from
 * path(), rooted in the application folder given at construction, and failures are logged or
 * returned as false.
 */
#include "VUpdateServiceConfig.h"

#include "NetworkLog.h"
#include "archive/TVKZipUtils.h"
#include "core/ORBAppFiles.h"
#include "core/ORBDownloadLibrary.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QUrlQuery>

namespace {

const QString kUpdateTimeValue = QStringLiteral("UpdateTime");
const QString kRegionGroupKey = QStringLiteral("RegionUpdate/updateAt");
const QString kRegionEntry = QStringLiteral("RegionDict.xml");

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves the previous file in place.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// A failed fetch is only logged, and the caller goes on with whatever file is already on disk.
void download(const QString &url, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!ORBDownloadLibrary::downloadTinyFile(url, path))
        qCInfo(lcNetwork) << "could not fetch" << url;
}

} // namespace

VUpdateServiceConfig::VUpdateServiceConfig(const QString &applicationFolder, QObject *parent)
    : ORBThread(parent),
      m_applicationFolder(applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder)
{
}

qint64 VUpdateServiceConfig::oleDay(const QDate &date)
{
    // Counts days from 1899-12-30, so 1899-12-31 gives 1, 1900-01-01 gives 2, and earlier dates
    // give negative numbers.
    return QDate(1899, 12, 30).daysTo(date);
}

VUpdateServiceConfig::Config VUpdateServiceConfig::readServerConfig(const QString &path)
{
    Config config;
    // The defaults are set first, so a missing or unparsable file still yields usable URLs and
    // lifetimes.
    config.productTypesUrl = ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QStringLiteral("/TrainInfo/TrainProductType.xml"));
    config.lessonTypesUrl = ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QStringLiteral("/TrainInfo/GetClassTypes.asp"));
    config.regionDictUrl = ORBServiceHosts::url(ORBServiceHosts::UpdateService, QStringLiteral("/RegionDict.xml"));

    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return config;
    // Each child element of the root is read as a key/value pair. Keys are compared exactly,
    // unknown keys are ignored, and a later duplicate overrides an earlier one.
    for (QDomElement item = document.documentElement().firstChildElement(); !item.isNull();
         item = item.nextSiblingElement()) {
        const QString key = item.attribute(QStringLiteral("key"));
        const QString value = item.attribute(QStringLiteral("value"));
        bool isNumber = false;
        const qint64 seconds = value.toLongLong(&isNumber);
        // A lifetime is taken only when its value parses as a whole number, so "abc" keeps the
        // default.
        if (key == QLatin1String("trainproducttype_xml_file_cache") && isNumber)
            config.productTypesCacheSeconds = seconds;
        else if (key == QLatin1String("trainlessontype_xml_file_cache") && isNumber)
            config.lessonTypesCacheSeconds = seconds;
        else if (key == QLatin1String("regiondict_xml_file_cache") && isNumber)
            config.regionDictCacheSeconds = seconds;
        else if (key == QLatin1String("trainproducttype_url"))
            config.productTypesUrl = value;
        else if (key == QLatin1String("trainlessontype_url"))
            config.lessonTypesUrl = value;
        else if (key == QLatin1String("regiondict_url"))
            config.regionDictUrl = value;
    }
    return config;
}

bool VUpdateServiceConfig::isStale(const QString &path, qint64 cacheSeconds, bool updatedToday, const QDateTime &now)
{
    const QFileInfo info(path);
    // A missing file is always fetched, and updatedToday forces a fetch whatever the file's age.
    if (!info.exists() || updatedToday)
        return true;
    // qAbs makes a modification time in the future count by its distance as well. With
    // cacheSeconds 604800, a file modified 691200 seconds ago is stale, while one modified 3600
    // seconds ago is kept.
    return qAbs(info.lastModified().secsTo(now)) >= cacheSeconds;
}

QString VUpdateServiceConfig::path(const QString &relative) const
{
    return ORBAppFiles::writablePath(m_applicationFolder, relative);
}

void VUpdateServiceConfig::threadRun()
{
    // The configuration is fetched before it is read, so after a failed download readServerConfig
    // sees the previous copy or, without one, falls back to the defaults.
    download(ORBServiceHosts::url(ORBServiceHosts::UpdateService, QStringLiteral("/ServerConfig.xml")),
             path(ServerConfigFile));
    const Config config = readServerConfig(path(ServerConfigFile));
    const qint64 updateDay = RegistrySettings(ORBRegistryRoots::Root).value(kUpdateTimeValue, 0).toLongLong();
    // A zero or absent UpdateTime never counts as today.
    const bool updatedToday = updateDay != 0 && updateDay == oleDay(QDate::currentDate());

    if (isStale(path(ProductTypesFile), config.productTypesCacheSeconds, updatedToday))
        download(config.productTypesUrl, path(ProductTypesFile));
    if (isStale(path(LessonTypesFile), config.lessonTypesCacheSeconds, updatedToday))
        download(config.lessonTypesUrl, path(LessonTypesFile));
    // A failed region update is only logged, and the existing dictionary file is not touched.
    if (isStale(path(RegionDictFile), config.regionDictCacheSeconds, updatedToday) && !updateRegionDictionary())
        qCInfo(lcNetwork) << "region dictionary not updated; the previous one stays";
}

bool VUpdateServiceConfig::updateRegionDictionary()
{
    QSettings regionTime(path(RegionTimeFile), QSettings::IniFormat);
    const RegistrySettings root(ORBRegistryRoots::Root);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("RegionDict"));
    query.addQueryItem(QStringLiteral("tag"), QString::number(root.value(ORBRegistryRoots::EditionTagValue, 0).toInt()));
    // The request carries the time of the last successful region update, or NeverUpdated when
    // RegionTime.ini holds none.
    query.addQueryItem(QStringLiteral("updated_at"), regionTime.value(kRegionGroupKey, NeverUpdated).toString());
    query.addQueryItem(QStringLiteral("version"),
                       root.value(ORBRegistryRoots::VersionValue, QStringLiteral("0.0.0.0")).toString());
    const QString answer = ORBDownloadLibrary::httpGet(
        ORBServiceHosts::url(ORBServiceHosts::WorkbenchService,
                             QStringLiteral("/api/v1/tool/info?") + query.toString(QUrl::FullyEncoded)));
    // A reply that is not a JSON object gives an empty object, whose missing has_info reads as
    // false, so the call ends with false.
    const QJsonObject info = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (!info.value(QStringLiteral("has_info")).toBool())
        return false;
    // Going through toVariant accepts the time whether the JSON holds it as a string or as a
    // number.
    const QString updatedAt = info.value(QStringLiteral("updated_at")).toVariant().toString();

    const QString zipPath = ORBAppFiles::userDataFolder() + QStringLiteral("RegionDict.zip");
    QDir().mkpath(ORBAppFiles::userDataFolder());
    QByteArray dictionary;
    const bool extracted = ORBDownloadLibrary::downloadTinyFile(info.value(QStringLiteral("url")).toString(), zipPath)
                           && TVKZipUtils::readEntry(zipPath, kRegionEntry, &dictionary);
    // The zip is removed whether or not the download and the extraction worked.
    QFile::remove(zipPath);
    // The dictionary is written before the time is recorded, so any failure keeps the old time,
    // and the next run asks again from it.
    if (!extracted || updatedAt.isEmpty() || !writeWhole(path(RegionDictFile), dictionary))
        return false;
    regionTime.setValue(kRegionGroupKey, updatedAt);
    regionTime.sync();
    // Returns true only when the new time actually reached the ini file.
    return regionTime.status() == QSettings::NoError;
}
