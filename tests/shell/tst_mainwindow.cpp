/*
 * Exercises the shell's main window within one process. A single ORBMainWindow is created and
 * initialised in initTestCase and shared by every test. A bus listener is registered after it, so
 * any message that listener has seen has already reached the window. Tests drive the window as
 * other programs do: native messages and copy-data sent to its handle, a helper writing to its
 * pipe, and messages published through ORBMessageClient. Several tests start companion programs
 * from beside the test binary and check how the heartbeat and updater watchdog react. The window
 * persists between tests, so each test leaves state behind, and heartbeatRestart's rows depend on
 * their order.
 */
#include "../core/CoreTestEnvironment.h"

#include "account/ORBSysTitleWidget.h"
#include "core/ORBCompanionNames.h"
#include "platform/RegistrySettings.h"
#include "core/ORBRegistryRoots.h"
#include "services/ORBServerQueryService.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"
#include "shell/ORBMainWindow.h"

#include <QProcess>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <csignal>

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void initializeChecksTheSoftwareManager();
    void firstUpdateCheckIsSpread();

    void windowIsFoundByItsProperties();
    void copyDataIsDecodedByTag_data();
    void copyDataIsDecodedByTag();
    void bareNumberOnThePipeReachesTheTable();
    void closeButtonOnlyHides();
    void showMainWindowRestoresAMinimisedWindow_data();
    void showMainWindowRestoresAMinimisedWindow();
    void windowMenuCommandsGetTheSystemsHandling_data();
    void windowMenuCommandsGetTheSystemsHandling();
    void heartbeatRestart_data();
    void heartbeatRestart();
    void updaterWatchdog_data();
    void updaterWatchdog();
    void heartbeatEndsASilentSoftwareManager();
    void deskStarterTopmostKeepsItHidden();
    void signedInUserReachesTheServerQueries();

private:
    // The returned process is parented to the test object and is not deleted per test; the test
    // kills it or leaves it to cleanup.
    QProcess *startCompanion(const QString &program, const QStringList &arguments);
    void publishAndWait(ORBMessageID id);
    void sendToWindow(quint32 message, quint64 wParam = 0);

    // Set up before the window is created; its usage records are read back by
    // heartbeatEndsASilentSoftwareManager.
    CoreTestEnvironment m_environment;
    std::unique_ptr<ORBMainWindow> m_window;
    std::unique_ptr<ORBSignalSlotMessageListener> m_observer;
    // Records each sigSendMessage of m_observer. Callers clear it before acting, so a non-empty
    // spy means a new message has arrived.
    std::unique_ptr<QSignalSpy> m_published;
};

void tst_MainWindow::initTestCase()
{
    QVERIFY(m_environment.setUp());
    // initialize runs once for the whole run; initializeChecksTheSoftwareManager counts the
    // software-manager check it schedules.
    m_window = std::make_unique<ORBMainWindow>();
    m_window->initialize();
    // Registered after the window's own listener, so that whatever this one
    // has received the window has handled.
    m_observer = std::make_unique<ORBSignalSlotMessageListener>();
    // Only these four IDs are observed: MainWindowHidden is checked by closeButtonOnlyHides, and
    // UpdaterStarted and UpdaterAlive are what updaterWatchdog publishes and waits for.
    for (ORBMessageID id : {ORBMessage::MainWindowHidden, ORBMessage::MainWindowShown, ORBMessage::UpdaterStarted,
                            ORBMessage::UpdaterAlive})
        m_observer->addMessageID(id);
    QVERIFY(ORBMessageClient::registerListener(m_observer.get()));
    m_published = std::make_unique<QSignalSpy>(m_observer.get(), &ORBSignalSlotMessageListener::sigSendMessage);
}

// The counterpart of tst_autorun: a plain start checks the software manager,
// once, in the first turn of the event loop (a hidden window has no paint to
// wait for).
void tst_MainWindow::initializeChecksTheSoftwareManager()
{
    // QTRY_COMPARE spins the event loop until the count matches. Comparing with exactly 1, rather
    // than at least 1, also catches a second check.
    QTRY_COMPARE(m_window->pakmonStartCount(), 1);
}

void tst_MainWindow::cleanupTestCase()
{
    // Teardown is the reverse of creation: the spy before the listener it watches, and the
    // listener before the window.
    m_published.reset();
    m_observer.reset();
    m_window.reset();
    // The window starts the desk starter when a run lasts past its first
    // check; searches stay within this test's runtime folder.
    KillProcessesByName(ORBCompanion::DeskStarterProgram);
}

QProcess *tst_MainWindow::startCompanion(const QString &program, const QStringList &arguments)
{
    // Started without waiting; callers poll for its effects, and it lives until the test object is
    // destroyed.
    auto *process = new QProcess(this);
    process->start(program, arguments);
    return process;
}

void tst_MainWindow::publishAndWait(ORBMessageID id)
{
    // Clearing first means the isEmpty poll below can only pass on a message sent after this call.
    m_published->clear();
    // An empty payload is sent; only the ID matters for the observed messages.
    QVERIFY(ORBMessageClient::sendMessage(id, QString()));
    // The observer was registered after the window, so once it has the message the window has
    // handled it too.
    QTRY_VERIFY(!m_published->isEmpty());
}

void tst_MainWindow::sendToWindow(quint32 message, quint64 wParam)
{
    // Synchronous, with a 1000 ms limit; an undelivered message fails the calling test. wParam
    // defaults to 0 for messages that take no argument.
    QVERIFY(NativeWindows::send(m_window->nativeHandle(), WindowMessage::plain(message, wParam), 1000).delivered());
}

void tst_MainWindow::windowIsFoundByItsProperties()
{
    const WindowHandle handle = m_window->nativeHandle();
    QVERIFY(handle != 0);
    // Companions find the window by its main-window property. The skin-sync and main-frame
    // properties both hold the window's own handle.
    QCOMPARE(FindWindowByProp(ORBCompanion::MainWindowProperty), handle);
    QCOMPARE(NativeWindows::property(handle, ORBCompanion::SkinSyncProperty), handle);
    QCOMPARE(NativeWindows::property(handle, ORBCompanion::MainFrameProperty), handle);
    QCOMPARE(m_window->size(), QSize(ORBMainWindow::FixedWidth, ORBMainWindow::FixedHeight));
    QVERIFY(m_window->windowFlags().testFlag(Qt::FramelessWindowHint));
}

void tst_MainWindow::copyDataIsDecodedByTag_data()
{
    QTest::addColumn<quint64>("tag");
    QTest::addColumn<bool>("localCodePage");
    QTest::addColumn<QString>("text");

    // Tag 1004 is encoded in the local code page and must decode back to the same text; the other
    // row (tag 3) is sent as UTF-8.
    QTest::newRow("1004 in the local code page") << quint64(1004) << true << QStringLiteral("打开应用|广联达");
    QTest::newRow("other tags in UTF-8") << quint64(3) << false << QStringLiteral("OpenApp|开始工作");
}

void tst_MainWindow::copyDataIsDecodedByTag()
{
    QFETCH(quint64, tag);
    QFETCH(bool, localCodePage);
    QFETCH(QString, text);

    // A zero result from SendCopyData fails the row. The text is decoded before the call returns,
    // so lastCopyDataText can be read at once.
    QVERIFY(SendCopyData(m_window->nativeHandle(), tag, text, localCodePage) != 0);
    QCOMPARE(m_window->lastCopyDataText(), text);
    // Held until its text command has run, then released.
    QCOMPARE(m_window->queuedCopyDataCount(), 1);
    QTRY_COMPARE(m_window->queuedCopyDataCount(), 0);

    // Empty data is no text.
    QVERIFY(NativeWindows::send(m_window->nativeHandle(), WindowMessage::copyData(tag, QByteArray()), 1000).delivered());
    // An empty payload leaves the queue at zero and the last text unchanged, so nothing was
    // decoded or queued.
    QCOMPARE(m_window->queuedCopyDataCount(), 0);
    QCOMPARE(m_window->lastCopyDataText(), text);
}

void tst_MainWindow::bareNumberOnThePipeReachesTheTable()
{
    // Hidden first, so the window can only become visible through the pipe command.
    m_window->hide();
    QProcess pipe;
    // orb-msg writes the ShowMainWindow number as bare text to the named pipe. Exit code 0 means
    // the write succeeded, and visibility shows the window read it as a window message.
    pipe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-msg"),
               {QStringLiteral("pipe"), ORBMainWindow::PipeName,
                QString::number(ORBWindowMessage::ShowMainWindow)});
    QVERIFY(pipe.waitForFinished(10000));
    QCOMPARE(pipe.exitCode(), 0);
    QTRY_VERIFY(m_window->isVisible());
}

void tst_MainWindow::closeButtonOnlyHides()
{
    m_window->ShowMainWindow();
    QVERIFY(m_window->isVisible());
    QToolButton *close = nullptr;
    // The close button is recognised by its tooltip text, not by object name; if several buttons
    // match, the last one wins.
    for (QToolButton *button : m_window->findChildren<QToolButton *>()) {
        if (button->toolTip() == QStringLiteral("关闭"))
            close = button;
    }
    QVERIFY(close);
    m_published->clear();
    QTest::mouseClick(close, Qt::LeftButton);
    // The hide happens inside the click, but the MainWindowHidden announcement travels over the
    // bus and has to be polled.
    QVERIFY(!m_window->isVisible());
    QTRY_VERIFY(!m_published->isEmpty());
    QCOMPARE(m_published->last().at(0).value<ORBMessageID>(), ORBMessageID(ORBMessage::MainWindowHidden));
}

void tst_MainWindow::showMainWindowRestoresAMinimisedWindow_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("minimised") << false;
    QTest::newRow("minimised, then hidden") << true;
}

void tst_MainWindow::showMainWindowRestoresAMinimisedWindow()
{
    QFETCH(bool, hidden);
    // Minimising may take effect asynchronously, so the state is polled rather than assumed.
    m_window->showMinimized();
    QTRY_VERIFY(m_window->isMinimized());
    // This row also hides the minimised window, so the command must both show and unminimise it.
    if (hidden)
        m_window->slotHide();

    sendToWindow(ORBWindowMessage::ShowMainWindow);
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
    // The state must be exactly WindowNoState, not just free of the minimised flag.
    QCOMPARE(m_window->windowState(), Qt::WindowNoState);
}

void tst_MainWindow::windowMenuCommandsGetTheSystemsHandling_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<quint64>("command");
    QTest::addColumn<int>("to");

    const int normal = Qt::WindowNoState;
    const int minimised = Qt::WindowMinimized;
    const int maximised = Qt::WindowMaximized;
    // The commands are the system's window-menu values, named by each row. 0xF022 differs from
    // 0xF020 only in its low bits and must still minimise.
    QTest::newRow("minimise") << normal << quint64(0xF020) << minimised;
    QTest::newRow("minimise, the system's low bits set") << normal << quint64(0xF022) << minimised;
    QTest::newRow("restore a minimised window") << minimised << quint64(0xF120) << normal;
    QTest::newRow("maximise") << normal << quint64(0xF030) << maximised;
    QTest::newRow("restore a maximised window") << maximised << quint64(0xF120) << normal;
    QTest::newRow("move leaves the state") << normal << quint64(0xF010) << normal;
    // Size and unrelated commands must leave the state as it was; the size check below shows that
    // the fixed size also survives.
    QTest::newRow("size leaves a fixed-size window") << normal << quint64(0xF000) << normal;
    QTest::newRow("a command with no meaning here") << normal << quint64(0xF100) << normal;
}

void tst_MainWindow::windowMenuCommandsGetTheSystemsHandling()
{
    QFETCH(int, from);
    QFETCH(quint64, command);
    QFETCH(int, to);

    // Each row sets its starting state, shows the window and polls until that state is reached
    // before sending the command.
    m_window->setWindowState(Qt::WindowState(from));
    m_window->show();
    QTRY_COMPARE(int(m_window->windowState()), from);
    sendToWindow(ORBWindowMessage::SysCommand, command);
    QTRY_COMPARE(int(m_window->windowState()), to);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->size(), QSize(ORBMainWindow::FixedWidth, ORBMainWindow::FixedHeight));
    // Returns the shared window to the normal state for the next row and for later tests.
    m_window->showNormal();
}

void tst_MainWindow::heartbeatRestart_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("active");

    // In this order: the first row needs a window that never had a heartbeat.
    QTest::newRow("never started") << "never" << false;
    QTest::newRow("running") << "running" << true;
    QTest::newRow("stopped after running") << "stopped" << true;
}

void tst_MainWindow::heartbeatRestart()
{
    QFETCH(QString, before);
    QFETCH(bool, active);

    // A software manager's window that never answers.
    QObject managerOwner;
    // The handler reports every message as handled without replying. The window is owned by the
    // stack object managerOwner, so it disappears at the end of each row.
    auto *manager = new NativeWindow(&managerOwner, [](const WindowMessage &, qint64 *) { return true; });
    // The property holds the fake window's own handle, which is how the main window finds a
    // software manager.
    manager->setWindowProperty(ORBCompanion::SoftwareManagerProperty, manager->handle());
    if (before != QLatin1String("never")) {
        sendToWindow(ORBWindowMessage::StartHeartbeat);
        QVERIFY(m_window->isHeartbeatActive());
    }
    if (before == QLatin1String("stopped")) {
        // One tick with no answer ends the heartbeat, producing the stopped state.
        m_window->slotCheckPakmonHeartbeat();
        QVERIFY(!m_window->isHeartbeatActive());
    }

    // A restart only revives a heartbeat that was started at some point. The never row expects
    // false; the running and stopped rows both expect true.
    sendToWindow(ORBWindowMessage::RestartHeartbeat);
    QCOMPARE(m_window->isHeartbeatActive(), active);
    // An unanswered tick ends the heartbeat again.
    m_window->slotCheckPakmonHeartbeat();
    QVERIFY(!m_window->isHeartbeatActive());
}

void tst_MainWindow::updaterWatchdog_data()
{
    QTest::addColumn<int>("signOfLifeAtTick");
    QTest::addColumn<bool>("ended");

    // Tick 0 never occurs because the loop starts at 1, so this row sends no sign of life at all.
    QTest::newRow("silent for eleven ticks") << 0 << true;
    // A sign of life partway through must keep the updater alive through the remaining ticks.
    QTest::newRow("a sign of life at the fifth") << 5 << false;
}

void tst_MainWindow::updaterWatchdog()
{
    QFETCH(int, signOfLifeAtTick);
    QFETCH(bool, ended);

    // An updater that holds its name without a window and says nothing.
    QProcess *updater = startCompanion(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../Update/ORBUpdate"), {QStringLiteral("-Hang")});
    // Waits for the updater's mutex so that the process is running before the watchdog is armed.
    QTRY_VERIFY(ORBMutexUtils::mutexExists(ORBCompanion::UpdaterMutex));

    // UpdaterStarted arms the watchdog. publishAndWait returns only after the window has handled
    // it.
    publishAndWait(ORBMessage::UpdaterStarted);
    QVERIFY(m_window->isUpdaterWatchdogActive());
    // Ticks are driven by calling the slot directly rather than by a timer. The loop runs one tick
    // past UpdaterSilentTickLimit.
    for (int tick = 1; tick <= ORBMainWindow::UpdaterSilentTickLimit + 1; ++tick) {
        if (tick == signOfLifeAtTick)
            publishAndWait(ORBMessage::UpdaterAlive);
        m_window->slotCheckORBUpdate();
    }

    if (ended) {
        // The process ends asynchronously after the final tick, so its state is polled.
        QTRY_COMPARE(updater->state(), QProcess::NotRunning);
        QVERIFY(!m_window->isUpdaterWatchdogActive());
    } else {
        QCOMPARE(updater->state(), QProcess::Running);
        QVERIFY(m_window->isUpdaterWatchdogActive());
        // Killed and then announced as finished, so it is the finish message, not silence, that
        // switches the watchdog off.
        updater->kill();
        QVERIFY(updater->waitForFinished(10000));
        QVERIFY(ORBMessageClient::sendMessage(ORBMessage::UpdaterFinished, QString()));
        QTRY_VERIFY(!m_window->isUpdaterWatchdogActive());
    }
}

void tst_MainWindow::heartbeatEndsASilentSoftwareManager()
{
    QProcess *manager = startCompanion(QCoreApplication::applicationDirPath() + QStringLiteral("/Pakmon"),
                                       {ORBCompanion::SoftwareManagerSilentStart});
    // The manager is ready once its window carries the software-manager property.
    QTRY_VERIFY(FindWindowByProp(ORBCompanion::SoftwareManagerProperty) != 0);

    WindowMessage start;
    start.message = ORBWindowMessage::StartHeartbeat;
    // Posted rather than sent, so the handling is asynchronous and both flags are polled.
    QVERIFY(NativeWindows::post(m_window->nativeHandle(), start));
    QTRY_VERIFY(m_window->isHeartbeatActive());
    QTRY_VERIFY(m_window->isHeartbeatAnswered());

    // An answering manager is left alone.
    m_window->slotCheckPakmonHeartbeat();
    QTRY_VERIFY(m_window->isHeartbeatAnswered());
    QVERIFY(m_window->isHeartbeatActive());

    // One that stops answering is ended, and that is recorded.
    ::kill(pid_t(manager->processId()), SIGSTOP);
    // Within these two ticks the frozen manager must be judged silent and ended.
    m_window->slotCheckPakmonHeartbeat();
    m_window->slotCheckPakmonHeartbeat();
    QTRY_COMPARE(manager->state(), QProcess::NotRunning);
    QVERIFY(!m_window->isHeartbeatActive());
    const QVector<QJsonObject> records = m_environment.usageRecords();
    QVERIFY(!records.isEmpty());
    // The newest usage record must carry this exact function name.
    QCOMPARE(records.last().value(QStringLiteral("funcName")).toString(), QStringLiteral("软件管家/心跳无响应"));
}

void tst_MainWindow::deskStarterTopmostKeepsItHidden()
{
    QProcess *starter = startCompanion(QCoreApplication::applicationDirPath() + QStringLiteral("/ORBStart"), {});
    // The scope guard kills and reaps the starter on every exit path, including a failed check.
    const auto end = qScopeGuard([starter] {
        starter->kill();
        starter->waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(FindWindowByProp(ORBCompanion::DeskStarterProperty) != 0, 10000);
    const WindowHandle button = FindWindowByProp(ORBCompanion::DeskStarterProperty);
    QTRY_VERIFY(NativeWindows::isVisible(button));
    // A DeskStarterButton message with both parameters zero hides the button. It is sent
    // synchronously, so visibility can be checked straight after.
    const SendResult hidden =
        NativeWindows::send(button, WindowMessage::plain(ORBWindowMessage::DeskStarterButton, 0, 0), 5000);
    QCOMPARE(hidden.status, SendResult::Delivered);
    QVERIFY(!NativeWindows::isVisible(button));

    // Topmost, no move, no size: and no show.
    const SendResult topmost =
        NativeWindows::send(m_window->nativeHandle(), WindowMessage::plain(ORBWindowMessage::DeskStarterTopmost), 5000);
    QCOMPARE(topmost.status, SendResult::Delivered);
    QVERIFY(!NativeWindows::isVisible(button));
}

void tst_MainWindow::firstUpdateCheckIsSpread()
{
    QSet<int> delays;
    // Start times from 10:00 are sampled every 997 ms for one minute, 61 samples from 0 to 59829
    // ms.
    for (int msec = 0; msec < 60000; msec += 997) {
        const int delay = ORBMainWindow::firstUpdateCheckDelay(QTime(10, 0).addMSecs(msec));
        // Each delay must lie in [180000, 900000) ms, three to fifteen minutes; QVERIFY2 prints
        // any delay that falls outside.
        QVERIFY2(delay >= 180000 && delay < 900000, qPrintable(QString::number(delay)));
        delays.insert(delay);
    }
    // Starts at different moments check at different times.
    QVERIFY(delays.size() > 50);
}

void tst_MainWindow::signedInUserReachesTheServerQueries()
{
    VUserInfo user;
    user.userName = QStringLiteral("zhangwei");
    // A login through the title bar must reach both the server query service and the registry
    // root. Logging out leaves the registry value empty.
    m_window->titleBar()->slotLoginSuccess(user);
    QCOMPARE(m_window->serverQueryService()->userName(), QStringLiteral("zhangwei"));
    const RegistrySettings root(ORBRegistryRoots::Root);
    QCOMPARE(root.value(ORBRegistryRoots::UserNameValue).toString(), QStringLiteral("zhangwei"));
    m_window->titleBar()->slotLogOutTriged();
    QCOMPARE(root.value(ORBRegistryRoots::UserNameValue).toString(), QString());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
