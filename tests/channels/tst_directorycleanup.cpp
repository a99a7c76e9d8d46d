/*
 * Runs ORBDirectoryCleanupThread over a temporary install tree and checks which version folders it
 * deletes. Channel versions come from ORBChannelConfig, app versions from the Apps registry root,
 * and program paths are passed in. The tests also cover the day gate set by the recorded update
 * time, a start from a build folder, and links that point out of the tree.
 */
#include "ChannelFixture.h"

#include "channels/ORBChannelConfig.h"
#include "channels/ORBChannelNames.h"
#include "channels/ORBDirectoryCleanupThread.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class tst_DirectoryCleanup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void removesOnlyOldVersionFolders();
    void runsOnlyOnUpdateDay_data();
    void runsOnlyOnUpdateDay();
    void leavesBuildFolderAlone();
    void neverFollowsLinksOut();

private:
    // Runs a clean-up from applicationFolder; true when it reported success.
    bool runCleanup(const QString &applicationFolder, const QStringList &programs);
    void makeFolders(std::initializer_list<const char *> relative);
    QStringList folders(const QString &relative) const;

    std::unique_ptr<ChannelFixture> m_fixture;
};

void tst_DirectoryCleanup::initTestCase()
{
    m_fixture = std::make_unique<ChannelFixture>();
    QVERIFY(m_fixture->setUp(QStringLiteral("1.0.0.6")));
}

void tst_DirectoryCleanup::init()
{
    QVERIFY(m_fixture->reset());
}

bool tst_DirectoryCleanup::runCleanup(const QString &applicationFolder, const QStringList &programs)
{
    // Runs the thread and waits up to 30 seconds. The result is true only if cleanupSuccess fired
    // exactly once, so a skipped run and a timeout both give false.
    ORBDirectoryCleanupThread cleanup(applicationFolder, programs);
    QSignalSpy done(&cleanup, &ORBDirectoryCleanupThread::cleanupSuccess);
    cleanup.start();
    if (!cleanup.wait(30000))
        return false;
    return done.count() == 1;
}

// Each folder is created by writing a file.txt inside it, so the deletions below remove folders
// that are not empty.
void tst_DirectoryCleanup::makeFolders(std::initializer_list<const char *> relative)
{
    for (const char *folder : relative)
        QVERIFY(ChannelFixture::writeFile(m_fixture->path(QString::fromLatin1(folder) + QStringLiteral("/file.txt")), "x"));
}

QStringList tst_DirectoryCleanup::folders(const QString &relative) const
{
    // Names of the direct subfolders only, sorted by name.
    return QDir(m_fixture->path(relative)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void tst_DirectoryCleanup::removesOnlyOldVersionFolders()
{
    makeFolders({"Channels/ORBHomePage/1.0.0.5", "Channels/ORBHomePage/1.0.0.7", "Channels/ORBHomePage/backup",
                 "Channels/Pakmon/2.0.0.1", "Channels/Pakmon/2.0.0.2", "Channels/Pakmon/backup",
                 "Channels/Fresh/1.0.0.1", "Apps/Dorvel/3.0.0.1", "Apps/Dorvel/3.0.0.2", "Apps/Dorvel/old",
                 "Apps/Quickel/1.0.0.1", "Apps/Quickel/1.0.0.2"});
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("Pakmon"), QStringLiteral("2.0.0.2")));
    RegistrySettings(ORBRegistryRoots::Apps).setValue(QStringLiteral("Dorvel/Version"), QStringLiteral("3.0.0.2"));
    RegistrySettings(ORBRegistryRoots::Apps).setValue(QStringLiteral("Quickel/Version"), QStringLiteral("0.0.0.0"));
    const ORBChannelConfig config(m_fixture->applicationFolder());
    const QStringList programs{config.programPath(QStringLiteral("Channels/Pakmon"), QStringLiteral("Pakmon")),
                               config.programPath(QStringLiteral("Channels/Fresh"), QStringLiteral("Fresh.exe"))};

    QVERIFY(runCleanup(m_fixture->applicationFolder(), programs));

    // The one in use, a newer one waiting for the next start, and backup.
    QCOMPARE(folders(QStringLiteral("Channels/ORBHomePage")), ChannelFixture::names({"1.0.0.6", "1.0.0.7", "backup"}));
    QCOMPARE(folders(QStringLiteral("Channels/Pakmon")), ChannelFixture::names({"2.0.0.2", "backup"}));
    // No installed version recorded: nothing tells old from current.
    QCOMPARE(folders(QStringLiteral("Channels/Fresh")), ChannelFixture::names({"1.0.0.1"}));
    QCOMPARE(folders(QStringLiteral("Apps/Dorvel")), ChannelFixture::names({"3.0.0.2", "old"}));
    QCOMPARE(folders(QStringLiteral("Apps/Quickel")), ChannelFixture::names({"1.0.0.1", "1.0.0.2"}));
}

void tst_DirectoryCleanup::runsOnlyOnUpdateDay_data()
{
    QTest::addColumn<int>("dayOffset");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("runs");
    // With no recorded update time, the clean-up runs.
    QTest::newRow("never recorded") << 0 << false << true;
    QTest::newRow("today") << 0 << true << true;
    // A time recorded for yesterday makes the clean-up skip, and runCleanup then returns false.
    QTest::newRow("yesterday") << -1 << true << false;
}

void tst_DirectoryCleanup::runsOnlyOnUpdateDay()
{
    QFETCH(int, dayOffset);
    QFETCH(bool, recorded);
    QFETCH(bool, runs);
    makeFolders({"Channels/ORBHomePage/1.0.0.5"});
    if (recorded) {
        // Records the update day in the oleDay form of today shifted by dayOffset.
        RegistrySettings(ORBRegistryRoots::Root)
            .setValue(ORBChannelNames::UpdateTimeValue,
                      ORBDirectoryCleanupThread::oleDay(QDate::currentDate().addDays(dayOffset)));
    }

    QCOMPARE(runCleanup(m_fixture->applicationFolder(), {}), runs);

    // The old ORBHomePage folder is gone exactly in the rows where the clean-up ran.
    QCOMPARE(folders(QStringLiteral("Channels/ORBHomePage")).contains(QStringLiteral("1.0.0.5")), !runs);
}

void tst_DirectoryCleanup::leavesBuildFolderAlone()
{
    makeFolders({"build/bin", "build/1.0.0.1", "1.0.0.2/x", "Apps/Dorvel/3.0.0.1"});
    RegistrySettings(ORBRegistryRoots::Apps).setValue(QStringLiteral("Dorvel/Version"), QStringLiteral("3.0.0.2"));

    QVERIFY(runCleanup(m_fixture->path(QStringLiteral("build/bin")), {}));

    QCOMPARE(folders(QStringLiteral("build")), ChannelFixture::names({"1.0.0.1", "bin"}));
    QCOMPARE(folders(QStringLiteral("Apps/Dorvel")), ChannelFixture::names({"3.0.0.1"}));
}

void tst_DirectoryCleanup::neverFollowsLinksOut()
{
    // This folder lies in the service's files, outside the install tree.
    const QString outside = m_fixture->service().filePath(QStringLiteral("outside"));
    QVERIFY(ChannelFixture::writeFile(outside + QStringLiteral("/1.0.0.1/keep.txt"), "keep"));
    QVERIFY(ChannelFixture::writeFile(outside + QStringLiteral("/9.9.9.9/keep.txt"), "keep"));
    QVERIFY(QDir().mkpath(m_fixture->path(QStringLiteral("Channels/Linked"))));
    // A version folder that is a link, and a channel folder that is one.
    QVERIFY(QFile::link(outside + QStringLiteral("/1.0.0.1"), m_fixture->path(QStringLiteral("Channels/ORBHomePage/1.0.0.1"))));
    QVERIFY(QFile::link(outside, m_fixture->path(QStringLiteral("Channels/Away"))));
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("Away"), QStringLiteral("9.9.9.9")));
    const QStringList programs{
        ORBChannelConfig(m_fixture->applicationFolder()).programPath(QStringLiteral("Channels/Away"), QStringLiteral("Away"))};

    QVERIFY(runCleanup(m_fixture->applicationFolder(), programs));

    // The link itself is removed, but not what it points to.
    QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("Channels/ORBHomePage/1.0.0.1"))));
    QCOMPARE(ChannelFixture::readFile(outside + QStringLiteral("/1.0.0.1/keep.txt")), QByteArray("keep"));
    // Both version folders outside remain with their files.
    QCOMPARE(ChannelFixture::listTree(outside),
             ChannelFixture::names({"1.0.0.1", "1.0.0.1/keep.txt", "9.9.9.9", "9.9.9.9/keep.txt"}));
}

QTEST_GUILESS_MAIN(tst_DirectoryCleanup)
#include "tst_directorycleanup.moc"
