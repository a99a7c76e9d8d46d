/*
 * Runs ORBChannelManager end to end against the fixture's service: packages and channel lists are
 * published with the fixture, a fresh manager checks, downloads and installs, and the tests then
 * inspect the install tree, the recorded versions, the leftover package folder and the requests
 * the service logged. Before each test, init resets the fixture, writes kChannelList as the local
 * list and records ORBHomePage at 1.0.0.0. runCheck wraps one whole check and returns the two
 * string lists carried by installFinished. The first list names the channels installed. The second
 * names packages kept to wait for a later check.
 */
#include "ChannelFixture.h"

#include "channels/ORBChannelConfig.h"
#include "channels/ORBChannelInstaller.h"
#include "channels/ORBChannelManager.h"
#include "channels/ORBChannels.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// The channel road end to end: ORBChannelManager's check, download and
// install against orb-service, packages published with "orb-service admin",
// in a temporary install tree.
class tst_ChannelManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void installsPublishedPackagesAndList();
    void failedDownloadLeavesOtherInstall();
    void checkAgainBringsTheNewListsPackages();
    void aLongListIsCut();
    void corruptPackageKeepsOldVersion_data();
    void corruptPackageKeepsOldVersion();

private:
    // One check of a new manager; the installer's report, or an empty list
    // when it did not come.
    QList<QVariant> runCheck();
    // Builds a program folder named name plus version, with a run.sh that prints "name-version",
    // and publishes it for channel id in the given archive format. Returns that folder, or an
    // empty string when publishing failed, which is why every caller checks isEmpty.
    QString publishProgram(int id, const QString &name, const QString &version, const QString &format);
    // Looks up the service-side dbid of channel id in the served workbench/channels.json. Returns
    // -1 when no entry has that c_id.
    int dbidOf(int id) const;
    // Resolves the file the service serves for channel id through the entry's "package" field, so
    // a test can rename, truncate or restore it. Returns an empty string when the id is absent.
    QString servedPackage(int id) const;
    // Starts the program with no arguments and returns its standard output. The result is empty if
    // the program has not finished within 10 seconds, so a hung or missing run.sh fails the
    // comparison rather than the whole run.
    static QByteArray runInstalled(const QString &program);

    // Created once in initTestCase and reset by init, so every test starts from the same install
    // tree and service data.
    std::unique_ptr<ChannelFixture> m_fixture;
};

namespace {

// Two application channels, the workbench's own and a web link that is
// never asked about.
const QByteArray kChannelList = "[1]\nid=1\ntype=0\nname=Start\nfileName=ORBHomePage.dll\npath=Channels/ORBHomePage\n"
                                "[2]\nid=2\ntype=2\nname=Pakmon\nfileName=Pakmon.exe\npath=Channels/Pakmon\n"
                                "[3]\nid=3\ntype=2\nname=Dorvel\nfileName=Dorvel.exe\npath=Channels/Dorvel\n"
                                "[4]\nid=4\ntype=3\nname=News\npath=News\nURL=http://news.invalid/\n";

// Upper bound for one full check: the query, every download and every install, until
// installFinished.
constexpr int kCheckMs = 60000;

} // namespace

void tst_ChannelManager::initTestCase()
{
    m_fixture = std::make_unique<ChannelFixture>();
    // A failed setup fails initTestCase, and QtTest then runs none of the tests.
    QVERIFY(m_fixture->setUp());
}

void tst_ChannelManager::init()
{
    QVERIFY(m_fixture->reset());
    QVERIFY(m_fixture->writeChannelList(kChannelList));
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("ORBHomePage"), QStringLiteral("1.0.0.0")));
}

QList<QVariant> tst_ChannelManager::runCheck()
{
    // Each call builds a new manager, so nothing carries over between checks except what is on
    // disk and in the recorded versions.
    ORBChannelManager manager(m_fixture->applicationFolder(), m_fixture->userDataFolder());
    QSignalSpy finished(manager.installer(), &ORBChannelInstaller::installFinished);
    manager.startChecking();
    // The spy is attached before startChecking, so first() is this check's report. A timeout gives
    // an empty list, which no expected report equals.
    return finished.wait(kCheckMs) ? finished.first() : QList<QVariant>();
}

QString tst_ChannelManager::publishProgram(int id, const QString &name, const QString &version, const QString &format)
{
    const QString folder = m_fixture->makeProgramFolder(name + version, (name + QLatin1Char('-') + version).toUtf8());
    return m_fixture->publishChannel(id, name, version, folder, format) ? folder : QString();
}

int tst_ChannelManager::dbidOf(int id) const
{
    // Linear search, where the first entry with a matching c_id wins.
    for (const QJsonValue &channel : m_fixture->serviceData(QStringLiteral("workbench/channels.json")).array()) {
        if (channel[QStringLiteral("c_id")].toInt() == id)
            return channel[QStringLiteral("dbid")].toInt();
    }
    return -1;
}

QString tst_ChannelManager::servedPackage(int id) const
{
    for (const QJsonValue &channel : m_fixture->serviceData(QStringLiteral("workbench/channels.json")).array()) {
        if (channel[QStringLiteral("c_id")].toInt() == id)
            return m_fixture->service().dataPath(channel[QStringLiteral("package")].toString());
    }
    return QString();
}

QByteArray tst_ChannelManager::runInstalled(const QString &program)
{
    QProcess process;
    process.start(program, QStringList());
    return process.waitForFinished(10000) ? process.readAllStandardOutput() : QByteArray();
}

void tst_ChannelManager::installsPublishedPackagesAndList()
{
    QVERIFY(!publishProgram(2, QStringLiteral("Pakmon"), QStringLiteral("2.1.0.5"), QStringLiteral("zip")).isEmpty());
    // Saved as "<name><version>.zip" like every package, whatever it holds.
    QVERIFY(!publishProgram(3, QStringLiteral("Dorvel"), QStringLiteral("3.0.0.1"), QStringLiteral("7z")).isEmpty());
    // Appends a fifth channel, a web link, so the test can tell the published list from the local
    // one once channel.ini is compared.
    const QByteArray newList = kChannelList + "[5]\nid=5\ntype=3\nname=Forum\npath=Forum\nURL=http://forum.invalid/\n";
    QVERIFY(m_fixture->publishList(newList));

    const QList<QVariant> report = runCheck();

    // Both published packages are installed, reported Dorvel before Pakmon, and nothing is left
    // waiting.
    QCOMPARE(report, (QList<QVariant>{ChannelFixture::names({"Dorvel", "Pakmon"}), QStringList()}));
    // Each package unpacks into Channels/<name>/<version>, whatever its archive format, and its
    // run.sh prints the marker given at publishing.
    for (const auto &[path, marker] : {std::pair<const char *, const char *>{"Channels/Pakmon/2.1.0.5", "Pakmon-2.1.0.5"},
                                       {"Channels/Dorvel/3.0.0.1", "Dorvel-3.0.0.1"}}) {
        const QString folder = m_fixture->path(QString::fromLatin1(path));
        QCOMPARE(ChannelFixture::listTree(folder), ChannelFixture::names({"doc", "doc/readme.txt", "run.sh"}));
        QCOMPARE(runInstalled(folder + QStringLiteral("/run.sh")), QByteArray(marker) + '\n');
    }
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("2.1.0.5"));
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Dorvel")), QStringLiteral("3.0.0.1"));
    // ORBHomePage was not published, so its version stays as init recorded it.
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("ORBHomePage")), QStringLiteral("1.0.0.0"));
    // Downloaded packages are removed from the user data folder once installed.
    QVERIFY(QDir(m_fixture->userDataFolder() + QStringLiteral("channel/packages")).isEmpty());

    // Both packages, then the list, each reported by its dbid.
    const QJsonObject list = m_fixture->serviceData(QStringLiteral("workbench/channel-list.json")).object();
    // The expected order, Dorvel (3), Pakmon (2), then the list, follows the order of the install
    // report.
    const QStringList expected{QStringLiteral("POST dbid=%1").arg(dbidOf(3)), QStringLiteral("POST dbid=%1").arg(dbidOf(2)),
                               QStringLiteral("POST dbid=%1").arg(list[QStringLiteral("dbid")].toInt())};
    // QTRY_COMPARE polls until timeout, so reports that reach the service after installFinished
    // still count.
    QTRY_COMPARE(m_fixture->queries(QStringLiteral("/api/v1/channel")), expected);
    QCOMPARE(m_fixture->queries(QStringLiteral("/api/v1/channel/check_for_upgrade")),
             QStringList{QStringLiteral("GET version=&&tag=0&&c_id=1,2,3&&c_version=1.0.0.0,0.0.0.0,0.0.0.0")});

    // The published list replaces channel.ini byte for byte.
    QCOMPARE(ChannelFixture::readFile(m_fixture->applicationFolder() + QStringLiteral("/channel.ini")), newList);
    // The local config records the list's updated_at stamp as served.
    QCOMPARE(ORBChannelConfig(m_fixture->applicationFolder()).updatedAt(), list[QStringLiteral("updated_at")].toString());
}

// A first start knows no channels: the list arrives, and its packages only
// with a check made with that list in place.
void tst_ChannelManager::checkAgainBringsTheNewListsPackages()
{
    // An empty channel list stands for a first start, so the check asks about no channels.
    QVERIFY(m_fixture->writeChannelList(QByteArray()));
    QVERIFY(!publishProgram(2, QStringLiteral("Pakmon"), QStringLiteral("2.1.0.5"), QStringLiteral("zip")).isEmpty());
    QVERIFY(m_fixture->publishList(kChannelList));

    ORBChannelManager manager(m_fixture->applicationFolder(), m_fixture->userDataFolder());
    QSignalSpy finished(manager.installer(), &ORBChannelInstaller::installFinished);
    QSignalSpy replaced(manager.installer(), &ORBChannelInstaller::channelListReplaced);
    manager.startChecking();
    QVERIFY(finished.wait(kCheckMs));
    // The published list arrives during the first check and replaces the local one exactly once.
    QCOMPARE(replaced.count(), 1);
    // The packages were checked against the empty list, so this first report installs nothing.
    QCOMPARE(finished.first().at(0).toStringList(), QStringList());
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("0.0.0.0"));

    // checkAgain reuses the same manager and spies, so this check runs against the list received
    // above.
    manager.checkAgain();
    QVERIFY(finished.wait(kCheckMs));
    QCOMPARE(finished.last().at(0).toStringList(), QStringList{QStringLiteral("Pakmon")});
    // The list is unchanged on the service, so it is not replaced a second time.
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("2.1.0.5"));
    QCOMPARE(runInstalled(m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.5/run.sh"))), QByteArray("Pakmon-2.1.0.5\n"));
}

// Each channel is a button and perhaps a web page: a list of forty makes
// the first sixteen, in order.
void tst_ChannelManager::aLongListIsCut()
{
    QByteArray list;
    for (int i = 1; i <= 40; ++i)
        list += QStringLiteral("[%1]\nid=%2\ntype=4\nname=频道%2\npath=p%2\nURL=http://127.0.0.1:1/%2\n")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i)
                    .toUtf8();
    QVERIFY(m_fixture->writeChannelList(list));
    ORBChannels channels;
    channels.load(m_fixture->applicationFolder());
    // Loading keeps MaxChannels entries, and the loop below checks that they are the first ones in
    // list order by their names 频道1, 频道2 and so on.
    QCOMPARE(channels.count(), ORBChannels::MaxChannels);
    for (int i = 0; i < channels.count(); ++i)
        QCOMPARE(channels.at(i)->name, QStringLiteral("频道%1").arg(i + 1));
}

void tst_ChannelManager::failedDownloadLeavesOtherInstall()
{
    QVERIFY(!publishProgram(2, QStringLiteral("Pakmon"), QStringLiteral("2.1.0.5"), QStringLiteral("zip")).isEmpty());
    QVERIFY(!publishProgram(3, QStringLiteral("Dorvel"), QStringLiteral("3.0.0.1"), QStringLiteral("zip")).isEmpty());
    const QString dorvel = servedPackage(3);
    // Moving the served file away makes only Dorvel's download fail, while its entry stays in
    // channels.json.
    QVERIFY(QFile::rename(dorvel, dorvel + QStringLiteral(".away")));

    // Pakmon installs, and Dorvel appears in neither list: a failed download is not kept as
    // waiting.
    QCOMPARE(runCheck(), (QList<QVariant>{QStringList{QStringLiteral("Pakmon")}, QStringList()}));

    QCOMPARE(runInstalled(m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.5/run.sh"))), QByteArray("Pakmon-2.1.0.5\n"));
    // No partial Channels/Dorvel folder is left behind.
    QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("Channels/Dorvel"))));
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Dorvel")), QStringLiteral("0.0.0.0"));
    QVERIFY(QDir(m_fixture->userDataFolder() + QStringLiteral("channel/packages")).isEmpty());
    // Only the installed package is reported to the service.
    QTRY_COMPARE(m_fixture->queries(QStringLiteral("/api/v1/channel")),
                 QStringList{QStringLiteral("POST dbid=%1").arg(dbidOf(2))});

    // The next check offers the missing one again and installs it alone.
    QVERIFY(QFile::rename(dorvel + QStringLiteral(".away"), dorvel));
    QCOMPARE(runCheck(), (QList<QVariant>{QStringList{QStringLiteral("Dorvel")}, QStringList()}));
    QCOMPARE(runInstalled(m_fixture->path(QStringLiteral("Channels/Dorvel/3.0.0.1/run.sh"))), QByteArray("Dorvel-3.0.0.1\n"));
    // The second check leaves the existing Pakmon install untouched.
    QCOMPARE(ChannelFixture::listTree(m_fixture->path(QStringLiteral("Channels/Pakmon"))),
             ChannelFixture::names({"2.1.0.5", "2.1.0.5/doc", "2.1.0.5/doc/readme.txt", "2.1.0.5/run.sh"}));
}

void tst_ChannelManager::corruptPackageKeepsOldVersion_data()
{
    // When true, channels.json keeps the md5 recorded at publishing. When false, the test removes
    // it before the check.
    QTest::addColumn<bool>("md5Published");
    QTest::addColumn<QString>("format");
    // The MD5 taken at publishing no longer matches: the download is refused
    // and its file deleted before anything is unpacked.
    QTest::newRow("bad md5, zip") << true << QStringLiteral("zip");
    QTest::newRow("bad md5, 7z") << true << QStringLiteral("7z");
    // Hashed as served, so the MD5 matches: the unpacking fails instead, and
    // the package waits for the next check.
    QTest::newRow("truncated zip") << false << QStringLiteral("zip");
    QTest::newRow("truncated 7z") << false << QStringLiteral("7z");
}

void tst_ChannelManager::corruptPackageKeepsOldVersion()
{
    QFETCH(bool, md5Published);
    QFETCH(QString, format);
    const QString old = m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.4/run.sh"));
    QVERIFY(ChannelFixture::writeFile(old, "old"));
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("Pakmon"), QStringLiteral("2.1.0.4")));
    QVERIFY(!publishProgram(2, QStringLiteral("Pakmon"), QStringLiteral("2.1.0.5"), format).isEmpty());
    const QString served = servedPackage(2);
    const QByteArray whole = ChannelFixture::readFile(served);
    // Serves only the first half of the package, for example 500 of 1000 bytes.
    QVERIFY(ChannelFixture::writeFile(served, whole.left(whole.size() / 2)));
    if (!md5Published) {
        QJsonArray channels = m_fixture->serviceData(QStringLiteral("workbench/channels.json")).array();
        // Pakmon is the only channel published in this test, so it is the first entry.
        QJsonObject pakmon = channels.first().toObject();
        pakmon.remove(QStringLiteral("md5"));
        channels.replace(0, pakmon);
        QVERIFY(m_fixture->setServiceData(QStringLiteral("workbench/channels.json"), QJsonDocument(channels)));
    }
    // Packages are saved under this .zip name for either format.
    const QString package = m_fixture->userDataFolder() + QStringLiteral("channel/packages/Pakmon2.1.0.5.zip");

    const QList<QVariant> report = runCheck();

    // Nothing is installed. Pakmon waits only in the rows without a published md5.
    QCOMPARE(report, (QList<QVariant>{QStringList(), md5Published ? QStringList() : QStringList{QStringLiteral("Pakmon")}}));
    QCOMPARE(ChannelFixture::listTree(m_fixture->path(QStringLiteral("Channels/Pakmon"))),
             ChannelFixture::names({"2.1.0.4", "2.1.0.4/run.sh"}));
    QCOMPARE(ChannelFixture::readFile(old), QByteArray("old"));
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("2.1.0.4"));
    // The downloaded file remains exactly when the package is left waiting.
    QCOMPARE(QFile::exists(package), !md5Published);
    // A failed install reports nothing to the service.
    QVERIFY(m_fixture->queries(QStringLiteral("/api/v1/channel")).isEmpty());

    // Mended on the service, the same version comes again at the next check.
    QVERIFY(ChannelFixture::writeFile(served, whole));
    QCOMPARE(runCheck(), (QList<QVariant>{QStringList{QStringLiteral("Pakmon")}, QStringList()}));
    QCOMPARE(runInstalled(m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.5/run.sh"))), QByteArray("Pakmon-2.1.0.5\n"));
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("2.1.0.5"));
    // After a successful install the waiting package is gone.
    QVERIFY(!QFile::exists(package));
}

QTEST_GUILESS_MAIN(tst_ChannelManager)
#include "tst_channelmanager.moc"
