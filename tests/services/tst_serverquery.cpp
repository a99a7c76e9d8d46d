/*
 * Runs each server query thread against a local SampleService, whose base URL is written into the
 * Services registry for both service hosts. Each thread fetches items, updates the Options
 * registry, and publishes messages through the message centre. m_watcher listens for ids 120, 121,
 * 122 and 326 and re-emits them as sigSendMessage for run() to collect. m_popups gets the same
 * messages and stores each argument list its stub launcher receives in m_launches. init clears
 * those launches and resets the region to a fixed province, city and province code before each
 * test. Tests also change data through the service's admin command or its data files.
 */
#include "../core/CoreTestEnvironment.h"
#include "../service/SampleService.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "messaging/ORBMessageCenter.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"
#include "platform/RegistrySettings.h"
#include "services/ORBAQQueryThread.h"
#include "services/ORBPopupWindowImpl.h"
#include "services/ORBPushMessageQueryThread.h"
#include "services/ORBQueryLimits.h"
#include "services/ORBRegionCityThread.h"
#include "services/ORBServerQuerySettings.h"
#include "services/ORBTipRequest.h"
#include "services/ORBTrainMsgQueryThread.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace ORBServerQuerySettings;

// The query threads against orb-service with its sample data and what an
// operator publishes with "orb-service admin"; the test process hosts the
// message centre and the popup launcher, whose tip program is a recorder.
class tst_ServerQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void publishedPushBecomesMessageAndPopup();
    void publishedQuestionAnswerBecomesMessage();
    void publishedTrainingBecomesMessage();
    void regionIsDetected_data();
    void regionIsDetected();
    void thousandsOfItemsGiveFivePopups();
    void unreachableServiceGivesNothing();

private:
    // Starts the thread, waits for it, deletes it, and returns the id and body of every message
    // the watcher re-emitted meanwhile.
    QList<QPair<int, QString>> run(ORBThread *thread);

    CoreTestEnvironment m_env;
    // Serves the sample data from a local base URL; its admin command adds items before a query.
    SampleService m_service;
    std::unique_ptr<ORBMessageCenter> m_center;
    std::unique_ptr<ORBSignalSlotMessageListener> m_watcher;
    std::unique_ptr<ORBPopupWindowImpl> m_popups;
    // Filled by the stub launcher in m_popups. It is cleared only in init, so a test that runs
    // several threads sees their launches add up.
    QList<QStringList> m_launches;
};

void tst_ServerQuery::initTestCase()
{
    QVERIFY(m_env.setUp());
    QVERIFY(m_service.start());
    RegistrySettings services(ORBRegistryRoots::Services);
    // Both hosts point at the sample service; unreachableServiceGivesNothing swaps them and
    // restores them at its end.
    for (const auto service : {ORBServiceHosts::ClientWebService, ORBServiceHosts::ServiceSite})
        services.setValue(ORBServiceHosts::valueName(service), m_service.baseUrl());
    // The region dictionary where the workbench reads it first.
    const QString dictionary = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/ORB/app/SelfImationConfig");
    QVERIFY(QDir().mkpath(dictionary));
    QVERIFY(QFile::copy(m_service.dataFolder() + QStringLiteral("/RegionDict.xml"),
                        dictionary + QStringLiteral("/RegionDict.xml")));

    m_center = std::make_unique<ORBMessageCenter>();
    m_watcher = std::make_unique<ORBSignalSlotMessageListener>();
    for (const ORBMessageID id : {120, 121, 122, 326})
        m_watcher->addMessageID(id);
    // Registered once for the whole case; m_popups is created after it and needs the same centre
    // to receive messages.
    QVERIFY(ORBMessageClient::registerListener(m_watcher.get()));
    m_popups = std::make_unique<ORBPopupWindowImpl>();
    m_popups->setApplicationFolder(QCoreApplication::applicationDirPath());
    // Stubbed, so no tip program starts; only the argument lists are kept.
    m_popups->setLauncher([this](const QString &, const QStringList &arguments) {
        m_launches.append(arguments);
        return true;
    });
}

void tst_ServerQuery::init()
{
    m_launches.clear();
    RegistrySettings options(ORBRegistryRoots::Options);
    options.setValue(ProvinceValue, QStringLiteral("广东"));
    options.setValue(CityValue, QStringLiteral("深圳"));
    // The province code is what the push query needs; AreaMaxIdValue is keyed by it, as in
    // .arg(44).
    options.setValue(ProvinceCodeValue, QStringLiteral("44"));
}

void tst_ServerQuery::cleanupTestCase()
{
    m_popups.reset();
    m_watcher.reset();
    m_center.reset();
    m_service.stop();
}

QList<QPair<int, QString>> tst_ServerQuery::run(ORBThread *thread)
{
    // The spies are created before start so that no signal emitted early is missed.
    QSignalSpy messages(m_watcher.get(), &ORBSignalSlotMessageListener::sigSendMessage);
    QSignalSpy finished(thread, &QThread::finished);
    thread->start();
    // On timeout the thread is neither deleted nor drained, and the empty result fails the
    // caller's size check.
    if (!finished.wait(30000))
        return {};
    delete thread;
    // Every message was dispatched before the thread ended; their queued
    // delivery needs the event loop once more.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QList<QPair<int, QString>> received;
    for (const QList<QVariant> &message : messages)
        received.append({message.at(0).toInt(), message.at(1).toString()});
    return received;
}

void tst_ServerQuery::publishedPushBecomesMessageAndPopup()
{
    RegistrySettings options(ORBRegistryRoots::Options);
    // Both stored max ids are cleared, so every published and sample item counts as new.
    options.remove(AllMaxIdValue);
    options.remove(AreaMaxIdValue.arg(44));
    QCOMPARE(m_service.admin({QStringLiteral("add-push"), QStringLiteral("--title"), QStringLiteral("新版 \"5.3\""),
                              QStringLiteral("--content"), QStringLiteral("第一行\n第二行 \\ 完")}),
             0);
    const auto received = run(new ORBPushMessageQueryThread);
    // The new message (the service lists the newest first), then the
    // sample's nation-wide and Guangdong ones.
    QCOMPARE(received.size(), 3);
    QStringList titles;
    for (const auto &message : received) {
        QCOMPARE(message.first, 122);
        const QJsonObject body = QJsonDocument::fromJson(message.second.toUtf8()).object();
        // Re-serialising compactly must give the same bytes, so the body is published as compact
        // JSON with nothing added.
        QCOMPARE(QJsonDocument(body).toJson(QJsonDocument::Compact), message.second.toUtf8());
        QCOMPARE(body.keys().size(), 18);
        titles.append(body.value(QStringLiteral("MessageTitle")).toString());
    }
    QCOMPARE(titles.first(), QStringLiteral("新版 \"5.3\""));
    QCOMPARE(QJsonDocument::fromJson(received.first().second.toUtf8()).object().value(QStringLiteral("MessageContent")),
             QJsonValue(QStringLiteral("第一行\n第二行 \\ 完")));

    // Each became a popup, with the body unchanged as its content.
    QCOMPARE(m_launches.size(), 3);
    // The popup content is the message body unchanged, wrapped by ORBTipRequest as in the popup
    // tests.
    QCOMPARE(m_launches.first(), (ORBTipRequest{0, QString(), received.first().second, 1000, 0}.arguments()));

    // The ids are kept: the next query finds nothing new.
    QVERIFY(options.value(AllMaxIdValue, 0).toUInt() > 1201);
    // 1202 is the highest id among the items for province 44, so the next query asks only for
    // newer ones.
    QCOMPARE(options.value(AreaMaxIdValue.arg(44), 0).toUInt(), 1202u);
    QVERIFY(run(new ORBPushMessageQueryThread).isEmpty());

    // Without a province code no query is sent.
    options.remove(ProvinceCodeValue);
    options.remove(AllMaxIdValue);
    QVERIFY(run(new ORBPushMessageQueryThread).isEmpty());
}

void tst_ServerQuery::publishedQuestionAnswerBecomesMessage()
{
    QCOMPARE(m_service.admin({QStringLiteral("add-qa"), QStringLiteral("--title"), QStringLiteral("新问题"),
                              QStringLiteral("--description"), QStringLiteral("描述"), QStringLiteral("--url"),
                              QStringLiteral("http://127.0.0.1/qa#9"), QStringLiteral("--user"),
                              QStringLiteral("zhang")}),
             0);
    // Notices for everybody only, then with the user's own.
    QCOMPARE(run(new ORBAQQueryThread(QString())).size(), 1);
    const auto received = run(new ORBAQQueryThread(QStringLiteral("zhang")));
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.first().first, 121);
    // QJsonObject orders keys alphabetically, which fixes the exact string compared here.
    QCOMPARE(received.first().second,
             QStringLiteral("{\"Description\":\"描述\",\"Title\":\"新问题\",\"Url\":\"http://127.0.0.1/qa#9\"}"));
    // The two runs give one and two launches, three in all, and the last has type 7 as id 121 does
    // in dispatch.
    QCOMPARE(m_launches.size(), 3);
    QCOMPARE(m_launches.last().first(), QStringLiteral("\"Type:7\""));
}

void tst_ServerQuery::publishedTrainingBecomesMessage()
{
    QCOMPARE(m_service.admin({QStringLiteral("add-training"), QStringLiteral("--name"), QStringLiteral("深圳提高班"),
                              QStringLiteral("--soft"), QStringLiteral("计价软件"), QStringLiteral("--begin"),
                              QStringLiteral("2024-08-01"), QStringLiteral("--end"), QStringLiteral("2024-08-02"),
                              QStringLiteral("--area-name"), QStringLiteral("深圳"), QStringLiteral("--org"),
                              QStringLiteral("4403")}),
             0);
    const auto received = run(new ORBTrainMsgQueryThread);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first, 120);
    // The newly added class is listed before the sample one. Its name joins the bracketed begin
    // and end with the name and the area name.
    const QJsonArray classes = QJsonDocument::fromJson(received.first().second.toUtf8()).array();
    QCOMPARE(classes.size(), 2);
    QCOMPARE(classes.at(1).toObject(), (QJsonObject{{QStringLiteral("Class"), QStringLiteral("[2024-07-13]钢筋算量入门深圳")},
                                                    {QStringLiteral("ClassID"), 5102},
                                                    {QStringLiteral("BeginDate"), QStringLiteral("2024-07-13")}}));
    QCOMPARE(classes.at(0).toObject().value(QStringLiteral("Class")).toString(),
             QStringLiteral("[2024-08-01-2024-08-02]深圳提高班深圳"));
    QCOMPARE(m_launches.size(), 1);
    QCOMPARE(m_launches.first().first(), QStringLiteral("\"Type:8\""));
}

void tst_ServerQuery::regionIsDetected_data()
{
    QTest::addColumn<QString>("upgradeRegion");
    QTest::addColumn<QString>("expectedRegion");
    QTest::newRow("not chosen") << QString() << QStringLiteral("广东");
    QTest::newRow("chosen by the user") << QStringLiteral("北京") << QStringLiteral("北京");
}

// All region values are cleared, so the thread must detect the region afresh.
void tst_ServerQuery::regionIsDetected()
{
    QFETCH(QString, upgradeRegion);
    QFETCH(QString, expectedRegion);
    RegistrySettings options(ORBRegistryRoots::Options);
    for (const QString &value : {ProvinceValue, CityValue, ProvinceCodeValue, UpgradeRegionValue, UpgradeRegionCodeValue})
        options.remove(value);
    if (!upgradeRegion.isEmpty())
        options.setValue(UpgradeRegionValue, upgradeRegion);

    const auto received = run(new ORBRegionCityThread);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first(), qMakePair(326, QStringLiteral("广东深圳")));
    QCOMPARE(options.value(ProvinceValue).toString(), QStringLiteral("广东"));
    QCOMPARE(options.value(CityValue).toString(), QStringLiteral("深圳"));
    QCOMPARE(options.value(ProvinceCodeValue).toString(), QStringLiteral("44"));
    // The detected province is written as the upgrade region only when none was chosen; a chosen
    // one is kept.
    QCOMPARE(options.value(UpgradeRegionValue).toString(), expectedRegion);
    QCOMPARE(m_launches.size(), 1);
    // Index 2 is the Content token, so the popup carries the province and city joined.
    QCOMPARE(m_launches.first().at(2), QStringLiteral("\"Content:广东深圳\""));
}

void tst_ServerQuery::thousandsOfItemsGiveFivePopups()
{
    // A service that answers with ten thousand messages at once.
    QJsonArray many;
    for (int id = 1; id <= 10000; ++id)
        many.append(QJsonObject{{QStringLiteral("ID"), 5000 + id}, {QStringLiteral("AreaID"), 0},
                                {QStringLiteral("MessageTitle"), QStringLiteral("m%1").arg(id)}});
    const QString file = m_service.dataFolder() + QStringLiteral("/client/push.json");
    // A stale backup from an earlier failed run would make the rename below fail.
    QFile::remove(file + QStringLiteral(".saved"));
    QVERIFY(QFile::rename(file, file + QStringLiteral(".saved")));
    QFile json(file);
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(QJsonDocument(many).toJson(QJsonDocument::Compact));
    json.close();
    RegistrySettings options(ORBRegistryRoots::Options);
    options.remove(AllMaxIdValue);

    const auto received = run(new ORBPushMessageQueryThread);
    // The sample push file is put back before the checks, so later tests see the original data.
    QFile::remove(file);
    QVERIFY(QFile::rename(file + QStringLiteral(".saved"), file));
    QCOMPARE(received.size(), ORBQueryLimits::MaxNoticesPerQuery);
    QCOMPARE(m_launches.size(), ORBQueryLimits::MaxNoticesPerQuery);
    // The rest come with the next query.
    QCOMPARE(options.value(AllMaxIdValue).toUInt(), 5005u);
}

void tst_ServerQuery::unreachableServiceGivesNothing()
{
    RegistrySettings services(ORBRegistryRoots::Services);
    for (const auto service : {ORBServiceHosts::ClientWebService, ORBServiceHosts::ServiceSite})
        services.setValue(ORBServiceHosts::valueName(service), QStringLiteral("http://127.0.0.1:1"));
    QVERIFY(run(new ORBPushMessageQueryThread).isEmpty());
    QVERIFY(run(new ORBAQQueryThread(QString())).isEmpty());
    QVERIFY(run(new ORBTrainMsgQueryThread).isEmpty());
    // Region detection still says that it found nothing.
    RegistrySettings(ORBRegistryRoots::Options).remove(ProvinceValue);
    QCOMPARE(run(new ORBRegionCityThread), (QList<QPair<int, QString>>{{326, QString()}}));
    // The one launch is the popup from the empty 326 message; the failed push, question and
    // training queries launch nothing.
    QVERIFY(m_launches.size() == 1);
    // The sample service URLs are restored for any test that runs later.
    for (const auto service : {ORBServiceHosts::ClientWebService, ORBServiceHosts::ServiceSite})
        services.setValue(ORBServiceHosts::valueName(service), m_service.baseUrl());
}

QTEST_MAIN(tst_ServerQuery)
#include "tst_serverquery.moc"
