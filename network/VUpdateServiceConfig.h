#pragma once

#include "core/ORBThread.h"

#include <QDateTime>
#include <QString>

// Keeps the dictionaries of the update service current in the
// "SelfImationConfig" folder: the training product types, the training
// lesson types and the region dictionary. The server configuration, fetched
// first on every run, says where each comes from and how long a copy stays
// fresh. One run per thread; failures leave the previous copies.
class VUpdateServiceConfig : public ORBThread
{
    Q_OBJECT
public:
    struct Config
    {
        qint64 productTypesCacheSeconds = 604800;
        qint64 lessonTypesCacheSeconds = 604800;
        qint64 regionDictCacheSeconds = 2592000;
        QString productTypesUrl;
        QString lessonTypesUrl;
        QString regionDictUrl;
    };

    static inline const QString ConfigFolder = QStringLiteral("SelfImationConfig/");
    static inline const QString ServerConfigFile = QStringLiteral("SelfImationConfig/ServerConfig.xml");
    static inline const QString ProductTypesFile = QStringLiteral("SelfImationConfig/TrainProductType.xml");
    static inline const QString LessonTypesFile = QStringLiteral("SelfImationConfig/TrainLessonType.xml");
    static inline const QString RegionDictFile = QStringLiteral("SelfImationConfig/RegionDict.xml");
    static inline const QString RegionTimeFile = QStringLiteral("RegionTime.ini");
    static inline const QString NeverUpdated = QStringLiteral("190001010101");

    // applicationFolder holds (or stands for) the program's folder; empty
    // means the running program's.
    explicit VUpdateServiceConfig(const QString &applicationFolder = QString(), QObject *parent = nullptr);

    // The defaults, overridden by the keys of the configuration file at path.
    static Config readServerConfig(const QString &path);
    // Whether the cached file at path must be fetched again.
    static bool isStale(const QString &path, qint64 cacheSeconds, bool updatedToday,
                        const QDateTime &now = QDateTime::currentDateTime());
    // Today in the OLE date count of "UpdateTime" (day 1 is 1899-12-31).
    static qint64 oleDay(const QDate &date);

protected:
    void threadRun() override;

private:
    QString path(const QString &relative) const;
    bool updateRegionDictionary();

    QString m_applicationFolder;
};
