/*
 * Runs the ORB executable found beside the test binary as a real child process and checks how it
 * behaves when it starts for the second time, how it answers messages sent through orb-msg, and
 * how it installs and uninstalls. initTestCase points the runtime, registry, home and XDG folders
 * into one temporary directory before any child starts, so every workbench and orb-msg process
 * shares that world. startWorkbench records each process in m_workbenches, and cleanup kills and
 * frees them after every test. waitForMainWindow finds a workbench's main window by its window
 * property and process id.
 */
#include "core/ORBCompanionNames.h"
#include "core/ORBInstaller.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "platform/NativeWindows.h"
#include "platform/RegistrySettings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The workbench as other programs meet it: a real process in a world of its
// own (runtime and registry folders of this test).
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void secondStartWhileVisibleHandsOver();
    void secondStartWhileHiddenReplaces();
    void pipeTextsDoNotReachTheTable();
    void installAndUninstall();

private:
    QProcess *startWorkbench(const QStringList &arguments);
    QProcess *pipe(int number, const QString &text);
    WindowHandle waitForMainWindow(qint64 pid);

    QTemporaryDir m_dir;
    QList<QProcess *> m_workbenches;
};

void tst_Startup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before the first child starts, because QProcess children inherit the test's environment;
    // a second workbench can only find the first through these shared folders.
    qputenv("ORB_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("registry"))));
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(m_dir.filePath(QString::fromLatin1(name))));
}

void tst_Startup::cleanup()
{
    // Runs after every test function, including failed ones. It kills any workbench still alive so
    // that the next test's second start meets no leftover instance.
    for (QProcess *workbench : std::as_const(m_workbenches)) {
        workbench->kill();
        workbench->waitForFinished(10000);
    }
    // Workbench processes are created without a parent, so they must be deleted here; pipe
    // processes have this object as parent and are freed with it.
    qDeleteAll(m_workbenches);
    m_workbenches.clear();
}

QProcess *tst_Startup::startWorkbench(const QStringList &arguments)
{
    auto *process = new QProcess;
    // Only standard error goes to the test's own output; standard output stays in the process and
    // is never read.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/ORB"), arguments);
    m_workbenches.append(process);
    return process;
}

QProcess *tst_Startup::pipe(int number, const QString &text)
{
    // Blocks for up to 10 s until orb-msg ends. A process that times out is still returned, so the
    // caller's exit-code check catches it.
    auto *process = new QProcess(this);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-msg"),
                   {QStringLiteral("pipe"), QStringLiteral("//./Pipe/ORB"), QString::number(number), text});
    process->waitForFinished(10000);
    return process;
}

WindowHandle tst_Startup::waitForMainWindow(qint64 pid)
{
    // Polls every 20 ms for up to 20 s and returns 0 on timeout, which the caller's QVERIFY
    // reports. Filtering by pid matters, because for a moment two workbenches can both own a
    // window with the property.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        for (WindowHandle window : FindAllWindowsByProp(ORBCompanion::MainWindowProperty)) {
            if (NativeWindows::processId(window) == pid)
                return window;
        }
        QTest::qWait(20);
    }
    return 0;
}

void tst_Startup::secondStartWhileVisibleHandsOver()
{
    QProcess *first = startWorkbench({});
    const WindowHandle window = waitForMainWindow(first->processId());
    QVERIFY(window);
    QTRY_VERIFY(NativeWindows::isVisible(window));

    // The second start must end on its own with code 0. The first keeps running, and the only
    // window with the property is still the first's.
    QProcess *second = startWorkbench({});
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(FindWindowByProp(ORBCompanion::MainWindowProperty), window);
}

void tst_Startup::secondStartWhileHiddenReplaces()
{
    QProcess *first = startWorkbench({QStringLiteral("-hide")});
    const WindowHandle hidden = waitForMainWindow(first->processId());
    QVERIFY(hidden);
    QVERIFY(!NativeWindows::isVisible(hidden));

    // A start without -hide while a hidden instance runs makes the first process exit. The new
    // process then shows its own window.
    QProcess *second = startWorkbench({});
    QVERIFY(first->waitForFinished(20000));
    const WindowHandle replacement = waitForMainWindow(second->processId());
    QVERIFY(replacement);
    QCOMPARE(second->state(), QProcess::Running);
    QTRY_VERIFY(NativeWindows::isVisible(replacement));

    // The exit request ends the workbench normally.
    WindowMessage exit;
    exit.message = ORBWindowMessage::ExitRequest;
    // post returns whether the message could be queued. The exit itself is confirmed by the normal
    // exit with code 0 below.
    QVERIFY(NativeWindows::post(replacement, exit));
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
}

void tst_Startup::pipeTextsDoNotReachTheTable()
{
    QProcess *workbench = startWorkbench({QStringLiteral("-hide")});
    const WindowHandle window = waitForMainWindow(workbench->processId());
    QVERIFY(window);

    // An exit request with a text is a text command, not the exit request.
    QCOMPARE(pipe(ORBWindowMessage::ExitRequest, QStringLiteral("x"))->exitCode(), 0);
    // The pipe calls run one after another, because each waits for orb-msg to end. The window
    // turning visible and the process still running show that the exit number with text "x" did
    // not end the workbench.
    QCOMPARE(pipe(ORBWindowMessage::ShowMainWindow, QString())->exitCode(), 0);
    QTRY_VERIFY(NativeWindows::isVisible(window));
    QCOMPARE(workbench->state(), QProcess::Running);

    // The same number with an empty text is the real exit request.
    QCOMPARE(pipe(ORBWindowMessage::ExitRequest, QString())->exitCode(), 0);
    QVERIFY(workbench->waitForFinished(20000));
    QCOMPARE(workbench->exitCode(), 0);
}

void tst_Startup::installAndUninstall()
{
    // The Path value written here becomes the quoted program folder in the verb command that the
    // install writes, as the comparison below shows.
    RegistrySettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB"))
        .setValue(QStringLiteral("Path"), QStringLiteral("/opt/kelmar"));

    // The switch is padded with spaces and written in capitals, and the install is still expected
    // to succeed with code 0.
    QProcess *install = startWorkbench({QStringLiteral(" /INSTALL ")});
    QVERIFY(install->waitForFinished(20000));
    QCOMPARE(install->exitCode(), 0);
    RegistrySettings verb(ORBInstaller::RecycleBinShellKey);
    QCOMPARE(verb.value(QStringLiteral("fileguard/Default")).toString(), QStringLiteral("误删找回Tarvik工程"));
    QCOMPARE(verb.value(QStringLiteral("fileguard/command/Default")).toString(),
             QStringLiteral("\"/opt/kelmar/ORBLoader\" -ShowVaultryDeletedPage"));
    // An install run ends without ever creating a main window.
    QVERIFY(FindWindowByProp(ORBCompanion::MainWindowProperty) == 0);

    QProcess *uninstall = startWorkbench({QStringLiteral("-uninstall")});
    QVERIFY(uninstall->waitForFinished(20000));
    QCOMPARE(uninstall->exitCode(), 0);
    // Uninstall leaves no subgroup at all under the shell key, so the verb's whole group is gone.
    QVERIFY(verb.childGroups().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
