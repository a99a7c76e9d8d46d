/*
 * Tests the workbench upgrading itself inside a fixture install tree, in two ways.
 * updaterInstallsPublishedBuild copies the real updater, core library and loader into their
 * install places and publishes a shell script as the new build, once per archive format. It then
 * runs the updater with -Check and checks the installed folder, the registry values and the single
 * upgrade query. Next it runs the loader to see which folder it launches, and runs a cleanup
 * thread. updaterPackageReplacesUpdateFolder serves a tools.json that points at an updater package
 * and runs ORBUpgradeForUpdateThread. It checks that the Update folder is replaced only for a
 * newer zip. Each data row calls reset first, so rows share no files or settings.
 */
#include "ChannelFixture.h"

#include "channels/ORBChannelConfig.h"
#include "channels/ORBChannelNames.h"
#include "channels/ORBDirectoryCleanupThread.h"
#include "channels/ORBUpgradeForUpdateThread.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// The workbench upgrading itself in an install tree, end to end: a build
// published with "orb-service admin", the updater's -Check, the loader, and
// the clean-up at the next start.
class tst_WorkbenchUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void updaterInstallsPublishedBuild_data();
    void updaterInstallsPublishedBuild();
    void updaterPackageReplacesUpdateFolder_data();
    void updaterPackageReplacesUpdateFolder();

private:
    bool copyProgram(const QString &from, const QString &to);
    QString publishWorkbench(const QString &version, const QString &format);

    std::unique_ptr<ChannelFixture> m_fixture;
};

void tst_WorkbenchUpgrade::initTestCase()
{
    m_fixture = std::make_unique<ChannelFixture>();
    QVERIFY(m_fixture->setUp());
}

bool tst_WorkbenchUpgrade::copyProgram(const QString &from, const QString &to)
{
    // Creates the parent folder and removes any earlier file, because QFile::copy does not
    // overwrite an existing target.
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A "workbench" that leaves the name of its folder in started.txt of the
// install root when the loader starts it.
QString tst_WorkbenchUpgrade::publishWorkbench(const QString &version, const QString &format)
{
    const QString folder = m_fixture->service().filePath(QStringLiteral("build-") + version);
    const QString script = folder + QStringLiteral("/ORB");
    ChannelFixture::writeFile(script, "#!/bin/sh\nbasename \"$(dirname \"$0\")\" > \"$(dirname \"$0\")/../../../started.txt\"\n");
    // Owner read, write and execute, so that the installed copy can be checked for the execute bit
    // and run by the loader.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Returns an empty string when publishing fails, which the caller tests with isEmpty.
    return m_fixture->publishChannel(1, ORBChannelNames::WorkbenchChannel, version, folder, format) ? folder : QString();
}

void tst_WorkbenchUpgrade::updaterInstallsPublishedBuild_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("zip") << QStringLiteral("zip");
    QTest::newRow("7z") << QStringLiteral("7z");
}

void tst_WorkbenchUpgrade::updaterInstallsPublishedBuild()
{
    QFETCH(QString, format);
    // Resets the tree and the service for each format row, so the second row does not see the
    // first row's install.
    QVERIFY(m_fixture->reset());
    const QString bin = QCoreApplication::applicationDirPath();
    // The tree as the install rules lay it out.
    QVERIFY(copyProgram(bin + QStringLiteral("/../Update/ORBUpdate"),
                        m_fixture->path(QStringLiteral("Channels/ORBHomePage/Update/ORBUpdate"))));
    QVERIFY(copyProgram(bin + QStringLiteral("/libCorvane.so"), m_fixture->path(QStringLiteral("Core/Service/libCorvane.so"))));
    QVERIFY(copyProgram(bin + QStringLiteral("/ORBLoader"), m_fixture->path(QStringLiteral("ORBLoader"))));
    // The current build is a plain text file, so only the published script can produce
    // started.txt.
    QVERIFY(ChannelFixture::writeFile(m_fixture->applicationFolder() + QStringLiteral("/ORB"), "old build"));
    QVERIFY(m_fixture->writeChannelList("[1]\nid=1\ntype=0\nname=Start\nfileName=ORBHomePage.dll\npath=Channels/ORBHomePage\n"));
    QVERIFY(ORBChannelConfig::setInstalledVersion(ORBChannelNames::WorkbenchChannel, QStringLiteral("1.0.0.0")));
    QVERIFY(!publishWorkbench(QStringLiteral("1.0.0.9"), format).isEmpty());

    // The updater has to finish the whole check and install synchronously and exit with 0.
    QCOMPARE(ChannelFixture::runProgram(m_fixture->path(QStringLiteral("Channels/ORBHomePage/Update/ORBUpdate")), {QStringLiteral("-Check")}), 0);

    const QString installed = m_fixture->path(QStringLiteral("Channels/ORBHomePage/1.0.0.9/ORB"));
    QVERIFY(QFileInfo(installed).isExecutable());
    QCOMPARE(ORBChannelConfig::installedVersion(ORBChannelNames::WorkbenchChannel), QStringLiteral("1.0.0.9"));
    const RegistrySettings root(ORBRegistryRoots::Root);
    QCOMPARE(root.value(ORBRegistryRoots::VersionValue).toString(), QStringLiteral("1.0.0.9"));
    // The update time is stored as today's OLE day number, computed by the cleanup thread's own
    // helper.
    QCOMPARE(root.value(ORBChannelNames::UpdateTimeValue).toLongLong(),
             ORBDirectoryCleanupThread::oleDay(QDate::currentDate()));
    // QTRY allows the service's query log to lag. Exactly one upgrade check is expected, ending
    // with channel id 1 and the old version, and no info query.
    QTRY_COMPARE(m_fixture->queries(QStringLiteral("/api/v1/channel/check_for_upgrade")).size(), 1);
    QVERIFY(m_fixture->queries(QStringLiteral("/api/v1/channel/check_for_upgrade"))
                .first()
                .endsWith(QStringLiteral("&&c_id=1&&c_version=1.0.0.0")));
    QVERIFY(m_fixture->queries(QStringLiteral("/api/v1/channel/info")).isEmpty());

    // The loader starts the newest version.
    QCOMPARE(ChannelFixture::runProgram(m_fixture->path(QStringLiteral("ORBLoader")), {}), 0);
    // echo-style output from basename ends with a newline. QTRY waits because the script the
    // loader starts may still be running when the loader returns.
    QTRY_COMPARE(ChannelFixture::readFile(m_fixture->path(QStringLiteral("started.txt"))), QByteArray("1.0.0.9\n"));

    // Its first clean-up removes the old folder; the updater's stays.
    ORBDirectoryCleanupThread cleanup(QFileInfo(installed).absolutePath(), {});
    QSignalSpy done(&cleanup, &ORBDirectoryCleanupThread::cleanupSuccess);
    cleanup.start();
    QVERIFY(cleanup.wait(30000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(QDir(m_fixture->path(QStringLiteral("Channels/ORBHomePage"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             ChannelFixture::names({"1.0.0.9", "Update"}));
}

void tst_WorkbenchUpgrade::updaterPackageReplacesUpdateFolder_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("replaced");
    // Columns: the archive tool used to pack the updater, the version that tools.json advertises,
    // and whether the Update folder should end up replaced.
    QTest::newRow("newer zip") << QStringLiteral("zip") << QStringLiteral("5.1.0.12") << true;
    // The updater's package is a zip archive; anything else is not unpacked.
    QTest::newRow("newer, but 7z") << QStringLiteral("7z") << QStringLiteral("5.1.0.12") << false;
    QTest::newRow("nothing newer") << QStringLiteral("zip") << QStringLiteral("0.0.0.0") << false;
}

void tst_WorkbenchUpgrade::updaterPackageReplacesUpdateFolder()
{
    QFETCH(QString, tool);
    QFETCH(QString, published);
    QFETCH(bool, replaced);
    QVERIFY(m_fixture->reset());
    const QString updater = m_fixture->path(QStringLiteral("Channels/ORBHomePage/Update"));
    // The Update folder starts with a single file holding "old updater", which is the listing
    // expected when nothing is replaced.
    QVERIFY(ChannelFixture::writeFile(updater + QStringLiteral("/ORBUpdate"), "old updater"));
    const QString package = QStringLiteral("tools/vupdate/ORBUpdate-5.1.0.12.zip");
    QVERIFY(QDir().mkpath(m_fixture->service().dataPath(QStringLiteral("tools/vupdate"))));
    QVERIFY(ChannelFixture::pack(tool, m_fixture->makeProgramFolder(QStringLiteral("updater"), "new updater"),
                                 m_fixture->service().dataPath(package)));
    QVERIFY(m_fixture->setServiceData(
        QStringLiteral("workbench/tools.json"),
        QJsonDocument(QJsonObject{{QStringLiteral("vupdate"), QJsonObject{{QStringLiteral("version"), published},
                                                                         {QStringLiteral("package"), package}}}})));

    // The thread gets the application and user-data folders. It must emit sigChecked exactly once
    // and finish within a minute.
    ORBUpgradeForUpdateThread check(m_fixture->applicationFolder(), m_fixture->userDataFolder());
    QSignalSpy checked(&check, &ORBUpgradeForUpdateThread::sigChecked);
    check.start();
    QVERIFY(check.wait(60000));

    QCOMPARE(checked.count(), 1);
    QCOMPARE(m_fixture->queries(QStringLiteral("/api/v1/check_for_upgrade/vupdate")),
             QStringList{QStringLiteral("GET version=0.0.0.0&tag=0")});
    if (replaced) {
        QCOMPARE(ChannelFixture::listTree(updater), ChannelFixture::names({"doc", "doc/readme.txt", "run.sh"}));
        QVERIFY(QFileInfo(updater + QStringLiteral("/run.sh")).isExecutable());
    } else {
        QCOMPARE(ChannelFixture::listTree(updater), QStringList{QStringLiteral("ORBUpdate")});
    }
    // The package never stays behind.
    QVERIFY(QDir(m_fixture->userDataFolder() + ORBChannelNames::UpdateFolder)
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(tst_WorkbenchUpgrade)
#include "tst_workbenchupgrade.moc"
