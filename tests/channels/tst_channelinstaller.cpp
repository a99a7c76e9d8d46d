/*
 * Tests ORBChannelInstaller against real packages built with zip and 7z in a ChannelFixture tree.
 * One fixture is set up for the whole program and reset before each test. Each test builds an
 * ORBChannelsUpdateInfo and hands it, with a map of package paths, to a new installer through
 * setVersionInfoSlot and then startInstallSlot. The installed and failed names are read from the
 * single installFinished signal. The test then checks the install tree, the version recorded by
 * ORBChannelConfig, whether the package was removed, and which requests reached the service.
 */
#include "ChannelFixture.h"

#include "channels/ORBChannelConfig.h"
#include "channels/ORBChannelInstaller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

class tst_ChannelInstaller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void installsIntoNewVersionFolder_data();
    void installsIntoNewVersionFolder();
    void refusesItemsLeavingTheRoot_data();
    void refusesItemsLeavingTheRoot();
    void refusesChannelFolderLinkedOut();
    void damagedPackageKeepsOldVersion_data();
    void damagedPackageKeepsOldVersion();
    void replacesFolderOfSameVersion();
    void newChannelListFollowsInstalls_data();
    void newChannelListFollowsInstalls();

private:
    ORBChannelUpdateItem item(const QString &path = QStringLiteral("Channels/Pakmon"),
                              const QString &version = QStringLiteral("2.1.0.5")) const;
    QString package(const QString &tool, const QByteArray &marker);
    QStringList install(const ORBChannelsUpdateInfo &info, const ORBChannelsDownloadPathMap &paths,
                        QStringList *failed = nullptr, int *listReplacements = nullptr);

    // Made in initTestCase, because setUp may run only once per process, and reused by every test.
    std::unique_ptr<ChannelFixture> m_fixture;
};

void tst_ChannelInstaller::initTestCase()
{
    m_fixture = std::make_unique<ChannelFixture>();
    QVERIFY(m_fixture->setUp());
}

void tst_ChannelInstaller::init()
{
    QVERIFY(m_fixture->reset());
}

// The default item is channel 3 with dbid 103, which later shows up in the POST query, installing
// into Channels/Pakmon at version 2.1.0.5.
ORBChannelUpdateItem tst_ChannelInstaller::item(const QString &path, const QString &version) const
{
    ORBChannelUpdateItem item;
    item.cId = 3;
    item.dbid = 103;
    item.name = QStringLiteral("Pakmon");
    item.path = path;
    item.version = version;
    return item;
}

QString tst_ChannelInstaller::package(const QString &tool, const QByteArray &marker)
{
    // Named ".zip" whatever it holds, as downloaded packages are.
    const QString archive = m_fixture->userDataFolder() + QStringLiteral("channel/packages/Pakmon2.1.0.5.zip");
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // An empty string signals a packing failure; callers check for it or pass it on.
    if (!ChannelFixture::pack(tool, m_fixture->makeProgramFolder(QStringLiteral("Pakmon"), marker), archive))
        return QString();
    return archive;
}

QStringList tst_ChannelInstaller::install(const ORBChannelsUpdateInfo &info, const ORBChannelsDownloadPathMap &paths,
                                          QStringList *failed, int *listReplacements)
{
    ORBChannelInstaller installer(m_fixture->applicationFolder(), m_fixture->userDataFolder());
    QSignalSpy finished(&installer, &ORBChannelInstaller::installFinished);
    QSignalSpy replaced(&installer, &ORBChannelInstaller::channelListReplaced);
    installer.setVersionInfoSlot(info);
    // The spies are read as soon as this call returns, so installFinished must be emitted before
    // startInstallSlot returns.
    installer.startInstallSlot(paths);
    // Anything but exactly one installFinished returns a one-word marker list, which matches no
    // expected list of names.
    if (finished.count() != 1)
        return {QStringLiteral("no installFinished")};
    if (failed)
        *failed = finished.first().at(1).toStringList();
    if (listReplacements)
        *listReplacements = replaced.count();
    return finished.first().at(0).toStringList();
}

void tst_ChannelInstaller::installsIntoNewVersionFolder_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("zip") << QStringLiteral("zip");
    // A 7z archive under a .zip name, so the installer must go by the content, not by the
    // extension.
    QTest::newRow("7z named .zip") << QStringLiteral("7z");
}

void tst_ChannelInstaller::installsIntoNewVersionFolder()
{
    QFETCH(QString, tool);
    const QString archive = package(tool, "pakmon-2105");
    QVERIFY(!archive.isEmpty());
    ORBChannelsUpdateInfo info;
    info.canUpdate = true;
    info.channels = {item()};

    QCOMPARE(install(info, {{QStringLiteral("Pakmon"), archive}}), QStringList{QStringLiteral("Pakmon")});

    const QString folder = m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.5"));
    QCOMPARE(ChannelFixture::listTree(folder), ChannelFixture::names({"doc", "doc/readme.txt", "run.sh"}));
    // The execute bit set by makeProgramFolder must survive packing and installing, while
    // readme.txt stays non-executable.
    QVERIFY(QFileInfo(folder + QStringLiteral("/run.sh")).isExecutable());
    QVERIFY(!QFileInfo(folder + QStringLiteral("/doc/readme.txt")).isExecutable());
    QProcess program;
    program.start(folder + QStringLiteral("/run.sh"), QStringList());
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.readAllStandardOutput(), QByteArray("pakmon-2105\n"));
    // Nothing but the version folder: the staging folder went with the rename.
    QCOMPARE(QDir(m_fixture->path(QStringLiteral("Channels/Pakmon")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("2.1.0.5")});
    // The installed version is recorded per channel name.
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("2.1.0.5"));
    // A successful install deletes the downloaded package.
    QVERIFY(!QFile::exists(archive));
    // The one request to the service carries the item's dbid; QTRY_COMPARE waits because the log
    // is written after the answer.
    QTRY_COMPARE(m_fixture->queries(QStringLiteral("/api/v1/channel")), QStringList{QStringLiteral("POST dbid=103")});
}

void tst_ChannelInstaller::refusesItemsLeavingTheRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("version");
    QTest::newRow("parent in path") << QStringLiteral("Channels/../../outside") << QStringLiteral("2.1.0.5");
    QTest::newRow("parent, backslashes") << QStringLiteral("Channels\\..\\..\\outside") << QStringLiteral("2.1.0.5");
    QTest::newRow("absolute path") << QStringLiteral("/orb-channel-outside") << QStringLiteral("2.1.0.5");
    QTest::newRow("drive letter") << QStringLiteral("C:\\outside") << QStringLiteral("2.1.0.5");
    QTest::newRow("empty path") << QStringLiteral("") << QStringLiteral("2.1.0.5");
    QTest::newRow("separator in version") << QStringLiteral("Channels/Pakmon") << QStringLiteral("../../../../outside");
    QTest::newRow("parent as version") << QStringLiteral("Channels/Pakmon") << QStringLiteral("..");
    // A version of only three numbers is refused like the traversal rows.
    QTest::newRow("three numbers") << QStringLiteral("Channels/Pakmon") << QStringLiteral("2.1.5");
}

void tst_ChannelInstaller::refusesItemsLeavingTheRoot()
{
    QFETCH(QString, path);
    QFETCH(QString, version);
    const QString archive = package(QStringLiteral("zip"), "evil");
    ORBChannelsUpdateInfo info;
    info.channels = {item(path, version)};
    // A snapshot of every file below the service's folder, taken after packing, so the package is
    // part of it.
    const QStringList before = ChannelFixture::listTree(m_fixture->service().filePath(QString()));

    QStringList failed;
    // Nothing is installed, and the item must be among the failed names.
    QVERIFY(install(info, {{QStringLiteral("Pakmon"), archive}}, &failed).isEmpty());

    QCOMPARE(failed, QStringList{QStringLiteral("Pakmon")});
    QStringList after = ChannelFixture::listTree(m_fixture->service().filePath(QString()));
    // Only the refused package and the request log may change.
    after.removeAll(QStringLiteral("requests.log"));
    QStringList expected = before;
    expected.removeAll(QStringLiteral("requests.log"));
    // A refused package is deleted too, so its relative path is dropped from the expected list.
    expected.removeAll(QDir(m_fixture->service().filePath(QString())).relativeFilePath(archive));
    QCOMPARE(after, expected);
    // The absolute-path row must not create its folder at the file system root.
    QVERIFY(!QFile::exists(QStringLiteral("/orb-channel-outside")));
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("0.0.0.0"));
    // No install report reaches the service for a refused item.
    QVERIFY(m_fixture->service().requestsFor(QStringLiteral("/api/v1/channel")).isEmpty());
}

void tst_ChannelInstaller::refusesChannelFolderLinkedOut()
{
    const QString outside = m_fixture->service().filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(m_fixture->path(QStringLiteral("Channels"))));
    // Channels/Pakmon is a symbolic link to a folder outside the install root, and installing must
    // not write through it.
    QVERIFY(QFile::link(outside, m_fixture->path(QStringLiteral("Channels/Pakmon"))));
    ORBChannelsUpdateInfo info;
    info.channels = {item()};

    QVERIFY(install(info, {{QStringLiteral("Pakmon"), package(QStringLiteral("zip"), "evil")}}).isEmpty());

    QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void tst_ChannelInstaller::damagedPackageKeepsOldVersion_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("keptBytes");
    // keptBytes -2 cuts the archive to half its size, -40 drops its last 40 bytes, and 0 with no
    // tool writes 4096 bytes of x instead of an archive.
    QTest::newRow("zip cut in half") << QStringLiteral("zip") << -2;
    QTest::newRow("7z cut in half") << QStringLiteral("7z") << -2;
    QTest::newRow("7z without its end") << QStringLiteral("7z") << -40;
    QTest::newRow("not an archive") << QStringLiteral("") << 0;
}

void tst_ChannelInstaller::damagedPackageKeepsOldVersion()
{
    QFETCH(QString, tool);
    QFETCH(int, keptBytes);
    const QString old = m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.4/run.sh"));
    QVERIFY(ChannelFixture::writeFile(old, "old"));
    // An older version is installed beforehand, so a failed install must leave both its folder and
    // its recorded version untouched.
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("Pakmon"), QStringLiteral("2.1.0.4")));
    QString archive = m_fixture->userDataFolder() + QStringLiteral("channel/packages/Pakmon2.1.0.5.zip");
    if (tool.isEmpty()) {
        QVERIFY(ChannelFixture::writeFile(archive, QByteArray(4096, 'x')));
    } else {
        archive = package(tool, "new");
        QByteArray bytes = ChannelFixture::readFile(archive);
        // chop removes bytes from the end: half the size for -2, and 40 bytes for -40.
        bytes.chop(keptBytes == -2 ? bytes.size() / 2 : -keptBytes);
        QVERIFY(ChannelFixture::writeFile(archive, bytes));
    }
    ORBChannelsUpdateInfo info;
    info.channels = {item()};

    QVERIFY(install(info, {{QStringLiteral("Pakmon"), archive}}).isEmpty());

    QCOMPARE(ChannelFixture::listTree(m_fixture->path(QStringLiteral("Channels/Pakmon"))),
             ChannelFixture::names({"2.1.0.4", "2.1.0.4/run.sh"}));
    QCOMPARE(ChannelFixture::readFile(old), QByteArray("old"));
    QCOMPARE(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")), QStringLiteral("2.1.0.4"));
    // The package stays; the next check offers the version again.
    QVERIFY(QFile::exists(archive));
}

void tst_ChannelInstaller::replacesFolderOfSameVersion()
{
    const QString folder = m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.5"));
    // A leftover file in the same version folder must be gone after the install rather than mixed
    // with the new content.
    QVERIFY(ChannelFixture::writeFile(folder + QStringLiteral("/stale.txt"), "stale"));
    ORBChannelsUpdateInfo info;
    info.channels = {item()};

    QCOMPARE(install(info, {{QStringLiteral("Pakmon"), package(QStringLiteral("zip"), "fresh")}}),
             QStringList{QStringLiteral("Pakmon")});

    QCOMPARE(ChannelFixture::listTree(folder), ChannelFixture::names({"doc", "doc/readme.txt", "run.sh"}));
    // Four entries are the version folder and its three entries, so no staging or backup folder
    // remains.
    QCOMPARE(ChannelFixture::listTree(m_fixture->path(QStringLiteral("Channels/Pakmon"))).size(), 4);
}

void tst_ChannelInstaller::newChannelListFollowsInstalls_data()
{
    QTest::addColumn<bool>("packageWhole");
    QTest::newRow("all installed: list replaced") << true;
    QTest::newRow("an install failed: list kept") << false;
}

void tst_ChannelInstaller::newChannelListFollowsInstalls()
{
    QFETCH(bool, packageWhole);
    // The list in use holds one channel, and the new list in the user data folder holds two.
    QVERIFY(m_fixture->writeChannelList("[1]\nid=1\n"));
    const QString newList = m_fixture->userDataFolder() + QStringLiteral("channel/channel.ini");
    QVERIFY(ChannelFixture::writeFile(newList, "[1]\nid=1\n[2]\nid=2\n"));
    QString archive = package(QStringLiteral("zip"), "new");
    if (!packageWhole)
        QVERIFY(ChannelFixture::writeFile(archive, "broken"));
    ORBChannelsUpdateInfo info;
    // newList, dbid, listPath and updatedAt describe the list update that should follow the
    // installs.
    info.newList = true;
    info.dbid = 7;
    info.listPath = newList;
    info.updatedAt = QStringLiteral("202406011030");
    info.channels = {item()};

    int listReplacements = -1;
    install(info, {{QStringLiteral("Pakmon"), archive}}, nullptr, &listReplacements);
    // The main window rebuilds its buttons and pages on this signal.
    QCOMPARE(listReplacements, packageWhole ? 1 : 0);

    const QString listInUse = m_fixture->applicationFolder() + QStringLiteral("/channel.ini");
    const QString infoInUse = m_fixture->applicationFolder() + QStringLiteral("/channelinfo.ini");
    if (packageWhole) {
        // The new list replaces channel.ini and its update time is recorded; the service then gets
        // the package report and a report with the list's dbid 7, in that order.
        QCOMPARE(ChannelFixture::readFile(listInUse), ChannelFixture::readFile(newList));
        QCOMPARE(ORBChannelConfig(m_fixture->applicationFolder()).updatedAt(), QStringLiteral("202406011030"));
        QTRY_COMPARE(m_fixture->queries(QStringLiteral("/api/v1/channel")),
                     ChannelFixture::names({"POST dbid=103", "POST dbid=7"}));
    } else {
        // When an install fails, the old list stays, no channelinfo.ini appears and nothing is
        // reported to the service.
        QCOMPARE(ChannelFixture::readFile(listInUse), QByteArray("[1]\nid=1\n"));
        QVERIFY(!QFile::exists(infoInUse));
        QVERIFY(m_fixture->queries(QStringLiteral("/api/v1/channel")).isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_ChannelInstaller)
#include "tst_channelinstaller.moc"
