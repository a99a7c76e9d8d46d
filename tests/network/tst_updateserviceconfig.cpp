/*
 * Tests VUpdateServiceConfig, a thread that fetches the server configuration and refreshes cached
 * files in an app folder: product types, lesson types, and a region dictionary delivered as a zip
 * package. The server is a local service run by DownloadFixture. initTestCase points the service
 * hosts in the registry at the fixture and publishes the data files and packages. Before each
 * test, init empties the app folder, removes UpdateTime, writes an empty server config and
 * publishes tool info with the newer stamp. The fixture's request counts accumulate across tests,
 * so each test compares counts taken before and after run().
 */
#include "DownloadFixture.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "network/VUpdateServiceConfig.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

// Paths as the fixture records them, with a leading slash; mid(1) drops the slash to get the data
// file's name.
const QString kToolInfo = QStringLiteral("/api/v1/tool/info");
const QString kProductTypes = QStringLiteral("/TrainInfo/TrainProductType.xml");
const QString kLessonTypes = QStringLiteral("/TrainInfo/GetClassTypes.asp");
// The old dictionary has one region and the new one has two, so comparing file bytes shows whether
// the package replaced the file.
const QByteArray kOldDictionary = "<RegionDict><Region FilialeID=\"1\" Code=\"110000\">北京</Region></RegionDict>";
const QByteArray kNewDictionary =
    "<RegionDict><Region FilialeID=\"1\" Code=\"110000\">北京</Region><Region FilialeID=\"2\" Code=\"310000\">上海</Region></RegionDict>";

} // namespace

class tst_UpdateServiceConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void serverConfigKeys();
    void regionDictionaryCacheTime_data();
    void regionDictionaryCacheTime();
    void updateTimeTodayFetchesEverything_data();
    void updateTimeTodayFetchesEverything();
    void missingRegionTimeSendsNeverUpdated();
    void failedUpdateKeepsThePreviousDictionary_data();
    void failedUpdateKeepsThePreviousDictionary();

private:
    QString appFile(const QString &relative) const { return m_appFolder + QLatin1Char('/') + relative; }
    void writeAppFile(const QString &relative, const QByteArray &bytes, qint64 ageSeconds);
    void writeServerConfig(const QByteArray &items);
    void publishToolInfo(bool hasInfo, const QString &package = QStringLiteral("RegionDict.zip"));
    void run();
    int requestCount(const QString &path) const { return m_fixture.requestsFor(path).size(); }
    QString regionTimeStamp() const;

    DownloadFixture m_fixture;
    QString m_appFolder;
};

void tst_UpdateServiceConfig::initTestCase()
{
    QVERIFY2(m_fixture.setUp(), "orb-service did not start");
    RegistrySettings hosts(ORBRegistryRoots::Services);
    // All three hosts point at the fixture's root URL, so every request the thread makes reaches
    // the local service.
    for (auto service : {ORBServiceHosts::WorkbenchService, ORBServiceHosts::UpdateService, ORBServiceHosts::ServiceSite})
        hosts.setValue(ORBServiceHosts::valueName(service), m_fixture.serviceUrl(QString()));
    QDir().mkpath(m_fixture.dataPath(QStringLiteral("TrainInfo")));
    QDir().mkpath(m_fixture.dataPath(QStringLiteral("workbench")));
    QDir().mkpath(m_fixture.dataPath(QStringLiteral("packages")));
    QVERIFY(m_fixture.writeData(kProductTypes.mid(1), "<CompanyPros><CompanyPro name=\"计价\"/></CompanyPros>"));
    QVERIFY(m_fixture.writeData(kLessonTypes.mid(1), "<natures><nature name=\"直播\"/></natures>"));

    // The region dictionary package, made by Info-ZIP.
    const QString source = m_fixture.filePath(QStringLiteral("zip-source/RegionDict.xml"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    QFile xml(source);
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write(kNewDictionary);
    xml.close();
    // -j stores RegionDict.xml without its directories, so the package holds kNewDictionary at its
    // top level; the zip tool must exit with 0.
    QCOMPARE(QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"),
                                                       m_fixture.dataPath(QStringLiteral("packages/RegionDict.zip")), source}),
             0);
    // Begins like a zip file but is not an archive; used by the damaged-package row.
    QVERIFY(m_fixture.writeData(QStringLiteral("packages/NotADictionary.zip"), "PK but not a zip"));
    m_appFolder = m_fixture.filePath(QStringLiteral("app"));
}

void tst_UpdateServiceConfig::init()
{
    QDir(m_appFolder).removeRecursively();
    QDir().mkpath(m_appFolder);
    // Without this, a day written by updateTimeTodayFetchesEverything would carry into later
    // tests.
    RegistrySettings(ORBRegistryRoots::Root).remove(QStringLiteral("UpdateTime"));
    writeServerConfig(QByteArray());
    // By default the tool info offers RegionDict.zip with the newer stamp.
    publishToolInfo(true);
}

// Backdates the modification time by ageSeconds so that cache-age checks see the file as that old;
// 0 means just written.
void tst_UpdateServiceConfig::writeAppFile(const QString &relative, const QByteArray &bytes, qint64 ageSeconds)
{
    QDir().mkpath(QFileInfo(appFile(relative)).absolutePath());
    QFile file(appFile(relative));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Written out first, or closing would stamp the file anew.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

void tst_UpdateServiceConfig::writeServerConfig(const QByteArray &items)
{
    QVERIFY(m_fixture.writeData(QStringLiteral("ServerConfig.xml"),
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ServerConfig>" + items + "</ServerConfig>"));
}

void tst_UpdateServiceConfig::publishToolInfo(bool hasInfo, const QString &package)
{
    // The service offers the dictionary when its stamp is newer than the
    // one the workbench sends; the oldest possible stamp offers nothing.
    const QString stamp = hasInfo ? QStringLiteral("202405010101") : QStringLiteral("190001010101");
    // For example, hasInfo with the default package gives updated_at 202405010101 and package
    // packages/RegionDict.zip.
    const QString tools = QStringLiteral("{\"RegionDict\": {\"version\": \"1.2.0.0\", \"updated_at\": \"%1\", "
                                         "\"package\": \"packages/%2\"}}")
                              .arg(stamp, package);
    QVERIFY(m_fixture.writeData(QStringLiteral("workbench/tools.json"), tools.toUtf8()));
}

// Runs the update thread over the app folder to completion; the test fails if it takes longer than
// 60 seconds.
void tst_UpdateServiceConfig::run()
{
    VUpdateServiceConfig thread(m_appFolder);
    thread.start();
    QVERIFY(thread.wait(60000));
}

// The stamp saved in the INI file RegionTimeFile; empty when no stamp has been saved.
QString tst_UpdateServiceConfig::regionTimeStamp() const
{
    return QSettings(appFile(VUpdateServiceConfig::RegionTimeFile), QSettings::IniFormat)
        .value(QStringLiteral("RegionUpdate/updateAt"))
        .toString();
}

// Both item and add elements are read. The numeric 10 overrides its default, the unknown key is
// ignored, and "soon" keeps the default 2592000 (30 days). Keys absent from the file keep their
// defaults, such as 604800 (7 days). URLs not given are built from the service host plus the path,
// and a missing file gives all defaults.
void tst_UpdateServiceConfig::serverConfigKeys()
{
    writeServerConfig("<item key=\"trainproducttype_xml_file_cache\" value=\"10\"/>"
                      "<add key=\"regiondict_url\" value=\"http://example.com/r.xml\"/>"
                      "<item key=\"unknown\" value=\"1\"/><item key=\"regiondict_xml_file_cache\" value=\"soon\"/>");
    QVERIFY(QFile::copy(m_fixture.dataPath(QStringLiteral("ServerConfig.xml")), appFile(QStringLiteral("config.xml"))));
    const auto config = VUpdateServiceConfig::readServerConfig(appFile(QStringLiteral("config.xml")));
    QCOMPARE(config.productTypesCacheSeconds, 10);
    QCOMPARE(config.lessonTypesCacheSeconds, 604800);
    QCOMPARE(config.regionDictCacheSeconds, 2592000);
    QCOMPARE(config.regionDictUrl, QStringLiteral("http://example.com/r.xml"));
    QCOMPARE(config.productTypesUrl, m_fixture.serviceUrl(kProductTypes));

    const auto defaults = VUpdateServiceConfig::readServerConfig(appFile(QStringLiteral("missing.xml")));
    QCOMPARE(defaults.regionDictCacheSeconds, 2592000);
    QCOMPARE(defaults.lessonTypesUrl, m_fixture.serviceUrl(kLessonTypes));
}

void tst_UpdateServiceConfig::regionDictionaryCacheTime_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("fetched");
    // With a 60-second cache, a 120-second-old file is stale and causes one tool-info request and
    // a replacement; a 10-second-old file is left alone.
    QTest::newRow("two minutes old: stale") << qint64(120) << true;
    QTest::newRow("ten seconds old: fresh") << qint64(10) << false;
}

void tst_UpdateServiceConfig::regionDictionaryCacheTime()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, fetched);
    writeServerConfig("<item key=\"regiondict_xml_file_cache\" value=\"60\"/>");
    writeAppFile(VUpdateServiceConfig::RegionDictFile, kOldDictionary, ageSeconds);
    const int before = requestCount(kToolInfo);

    run();

    QCOMPARE(requestCount(kToolInfo) - before, fetched ? 1 : 0);
    QFile dictionary(appFile(VUpdateServiceConfig::RegionDictFile));
    QVERIFY(dictionary.open(QIODevice::ReadOnly));
    QCOMPARE(dictionary.readAll(), fetched ? kNewDictionary : kOldDictionary);
    // No RegionDict.zip may remain under the fixture's xdg_data_home/ORB folder after the update.
    QVERIFY(!QFile::exists(m_fixture.filePath(QStringLiteral("xdg_data_home/ORB/RegionDict.zip"))));
}

void tst_UpdateServiceConfig::updateTimeTodayFetchesEverything_data()
{
    QTest::addColumn<int>("dayOffset");
    QTest::addColumn<int>("requests");
    QTest::newRow("UpdateTime today: all three") << 0 << 1;
    QTest::newRow("UpdateTime yesterday: none") << -1 << 0;
}

// UpdateTime holds a day in oleDay form. When it is today, all three files are fetched even though
// they are just written; yesterday fetches none. The server config is fetched on every run either
// way and saved as ServerConfigFile.
void tst_UpdateServiceConfig::updateTimeTodayFetchesEverything()
{
    QFETCH(int, dayOffset);
    QFETCH(int, requests);
    RegistrySettings(ORBRegistryRoots::Root)
        .setValue(QStringLiteral("UpdateTime"), VUpdateServiceConfig::oleDay(QDate::currentDate().addDays(dayOffset)));
    for (const QString &file : {VUpdateServiceConfig::ProductTypesFile, VUpdateServiceConfig::LessonTypesFile,
                                VUpdateServiceConfig::RegionDictFile})
        writeAppFile(file, "<old/>", 0);
    const int products = requestCount(kProductTypes);
    const int lessons = requestCount(kLessonTypes);
    const int regions = requestCount(kToolInfo);
    const int configs = requestCount(QStringLiteral("/ServerConfig.xml"));

    run();

    QCOMPARE(requestCount(QStringLiteral("/ServerConfig.xml")) - configs, 1);
    QCOMPARE(requestCount(kProductTypes) - products, requests);
    QCOMPARE(requestCount(kLessonTypes) - lessons, requests);
    QCOMPARE(requestCount(kToolInfo) - regions, requests);
    QVERIFY(QFile::exists(appFile(VUpdateServiceConfig::ServerConfigFile)));
}

// With no region-time file, the query sends updated_at=190001010101, the oldest stamp, along with
// the tag and version from the registry; after the update the service's stamp is saved. Backdating
// the dictionary by 40 days, beyond the 30-day default cache, makes the second run ask again, this
// time with the saved stamp.
void tst_UpdateServiceConfig::missingRegionTimeSendsNeverUpdated()
{
    RegistrySettings root(ORBRegistryRoots::Root);
    root.setValue(ORBRegistryRoots::EditionTagValue, 2);
    root.setValue(ORBRegistryRoots::VersionValue, QStringLiteral("3.0.1.5"));
    run();

    const QJsonObject request = m_fixture.requestsFor(kToolInfo).last();
    QCOMPARE(request.value(QStringLiteral("query")).toString(),
             QStringLiteral("code=RegionDict&tag=2&updated_at=190001010101&version=3.0.1.5"));
    QCOMPARE(regionTimeStamp(), QStringLiteral("202405010101"));

    // The stamp in use goes with the next question.
    writeAppFile(VUpdateServiceConfig::RegionDictFile, kNewDictionary, 40 * 86400);
    run();
    QVERIFY(m_fixture.requestsFor(kToolInfo).last().value(QStringLiteral("query")).toString().contains(
        QStringLiteral("updated_at=202405010101")));
    // Removes the values this test added to the root key.
    root.remove(ORBRegistryRoots::EditionTagValue);
    root.remove(ORBRegistryRoots::VersionValue);
}

void tst_UpdateServiceConfig::failedUpdateKeepsThePreviousDictionary_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("hasInfo");
    // Three ways no new dictionary arrives: the old stamp offers nothing, the package is absent on
    // the server, or it is not a zip.
    QTest::newRow("nothing new") << QStringLiteral("RegionDict.zip") << false;
    QTest::newRow("package missing") << QStringLiteral("Missing.zip") << true;
    QTest::newRow("package damaged") << QStringLiteral("NotADictionary.zip") << true;
}

void tst_UpdateServiceConfig::failedUpdateKeepsThePreviousDictionary()
{
    QFETCH(QString, package);
    QFETCH(bool, hasInfo);
    // 40 days is past the 30-day default cache, so every row does ask the service.
    writeAppFile(VUpdateServiceConfig::RegionDictFile, kOldDictionary, 40 * 86400);
    {
        // Scoped so that the QSettings is destroyed, and the stamp written out, before run()
        // starts the thread.
        QSettings stamp(appFile(VUpdateServiceConfig::RegionTimeFile), QSettings::IniFormat);
        stamp.setValue(QStringLiteral("RegionUpdate/updateAt"), QStringLiteral("202001010101"));
    }
    publishToolInfo(hasInfo, package);

    run();

    QFile dictionary(appFile(VUpdateServiceConfig::RegionDictFile));
    QVERIFY(dictionary.open(QIODevice::ReadOnly));
    // Both the dictionary bytes and the saved stamp must be unchanged.
    QCOMPARE(dictionary.readAll(), kOldDictionary);
    QCOMPARE(regionTimeStamp(), QStringLiteral("202001010101"));
}

QTEST_GUILESS_MAIN(tst_UpdateServiceConfig)
#include "tst_updateserviceconfig.moc"
