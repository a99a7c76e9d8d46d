/*
 * Starts the real workbench executable from a temporary install tree built by the fixture, then
 * publishes a newer build of a channel while the workbench runs and waits for the running process
 * to install it. Before the start, the test copies the binary and its library next to the
 * fixture's application folder, writes a two-entry channel list, records a version for the home
 * channel and sets a debug registry delay before the channel check. waitForMainWindow ties the
 * started process to its native window. cleanup kills the process after every test, so a failed
 * test leaves nothing running.
 */
#include "ChannelFixture.h"

#include "channels/ORBChannelConfig.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBWindowUtils.h"
#include "platform/NativeWindows.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

// The real workbench, started from a temporary install tree, picks up a
// package published with "orb-service admin" while it runs and installs it.
class tst_RunningWorkbench : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void installsPackagePublishedWhileRunning();

private:
    bool waitForMainWindow(qint64 pid);

    std::unique_ptr<ChannelFixture> m_fixture;
    QProcess m_workbench;
};

namespace {

// Long enough for the test to publish once the window is up.
constexpr int kCheckDelayMs = 4000;

} // namespace

void tst_RunningWorkbench::initTestCase()
{
    m_fixture = std::make_unique<ChannelFixture>();
    QVERIFY(m_fixture->setUp());
}

void tst_RunningWorkbench::cleanup()
{
    // Only a live process is killed, and the wait for its exit is bounded at ten seconds.
    if (m_workbench.state() != QProcess::NotRunning) {
        m_workbench.kill();
        m_workbench.waitForFinished(10000);
    }
}

bool tst_RunningWorkbench::waitForMainWindow(qint64 pid)
{
    // Polls every 20 ms for up to 30 seconds. A window carrying the main-window property but owned
    // by another process is skipped by comparing process ids.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        for (WindowHandle window : FindAllWindowsByProp(ORBCompanion::MainWindowProperty)) {
            if (NativeWindows::processId(window) == pid)
                return true;
        }
        QTest::qWait(20);
    }
    return false;
}

void tst_RunningWorkbench::installsPackagePublishedWhileRunning()
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QString folder = m_fixture->applicationFolder();
    for (const QString &file : {QStringLiteral("ORB"), QStringLiteral("libCorvane.so")})
        QVERIFY(QFile::copy(bin + QLatin1Char('/') + file, folder + QLatin1Char('/') + file));
    QVERIFY(m_fixture->writeChannelList("[1]\nid=1\ntype=0\nname=Start\nfileName=ORBHomePage.dll\npath=Channels/ORBHomePage\n"
                                        "[2]\nid=2\ntype=2\nname=Pakmon\nfileName=Pakmon.exe\npath=Channels/Pakmon\n"));
    QVERIFY(ORBChannelConfig::setInstalledVersion(QStringLiteral("ORBHomePage"), QStringLiteral("1.0.0.0")));
    // The delay has to outlast the window's appearance and the publish below, because the test
    // requires that no upgrade check was queried before the new build exists.
    RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::ChannelCheckDelayValue, kCheckDelayMs);

    m_workbench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_workbench.start(folder + QStringLiteral("/ORB"), QStringList());
    QVERIFY(waitForMainWindow(m_workbench.processId()));
    // An empty query log here shows that the first channel check has not yet run, so the publish
    // lands before it.
    QVERIFY(m_fixture->queries(QStringLiteral("/api/v1/channel/check_for_upgrade")).isEmpty());
    const QString source = m_fixture->makeProgramFolder(QStringLiteral("Pakmon"), "Pakmon-2.1.0.5");
    QVERIFY(m_fixture->publishChannel(2, QStringLiteral("Pakmon"), QStringLiteral("2.1.0.5"), source));

    const QString program = m_fixture->path(QStringLiteral("Channels/Pakmon/2.1.0.5/run.sh"));
    // Installing can take up to a minute. The recorded installed version is the signal; the run
    // script's execute bit and the folder contents are checked only after it.
    QTRY_VERIFY_WITH_TIMEOUT(ORBChannelConfig::installedVersion(QStringLiteral("Pakmon")) == QLatin1String("2.1.0.5"),
                             60000);
    QVERIFY(QFileInfo(program).isExecutable());
    QCOMPARE(m_workbench.state(), QProcess::Running);
    // QTRY retries until the fixture has logged exactly one POST to the channel endpoint, and that
    // POST must carry dbid=1.
    QTRY_COMPARE(m_fixture->queries(QStringLiteral("/api/v1/channel")), QStringList{QStringLiteral("POST dbid=1")});
    QCOMPARE(ChannelFixture::listTree(m_fixture->path(QStringLiteral("Channels/Pakmon"))),
             ChannelFixture::names({"2.1.0.5", "2.1.0.5/doc", "2.1.0.5/doc/readme.txt", "2.1.0.5/run.sh"}));
}

QTEST_GUILESS_MAIN(tst_RunningWorkbench)
#include "tst_runningworkbench.moc"
