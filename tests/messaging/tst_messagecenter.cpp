/*
 * Exercises the message hub end to end. Each test gets a fresh ORBMessageCenter from init and
 * registers listeners in one of two ways: in-process as ORBSignalSlotMessageListener watched by a
 * QSignalSpy, or out of process through the orb-msg helper's watch and send commands. Each test
 * then checks deliveries and the hub's identifier-to-guid map through guidsFor. initTestCase
 * points ORB_RUNTIME_DIR and ORB_REGISTRY_DIR into a temporary folder before any hub exists, and
 * child processes started later inherit that environment. Deliveries are asserted with QTRY_ or
 * spy.wait, and helpers are awaited with loops that keep this thread's event loop running for the
 * hub.
 */
#include "core/ORBWindowUtils.h"
#include "messaging/ORBMessageCenter.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"
#include "platform/NativeWindows.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The test process is the hub's process; other processes are orb-msg.
class tst_MessageCenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void inProcessListenerGetsItsMessages();
    void sameIdentifierTwiceMapsOnce();
    void nobodySubscribedIsStillTrue();
    void outOfProcessListenerGetsExactlyItsMessages();
    void disabledListenerGetsNothing();
    void unregisteredListenerGetsNothing();
    void deadListenerIsDropped();
    void malformedCommandsChangeNothing_data();
    void malformedCommandsChangeNothing();
    void foreignAddressIsIgnored();
    void controlTakesOnly32BitCommands_data();
    void controlTakesOnly32BitCommands();
    void controlWindowIsNeverShown();
    void noHubMeansFalseAndTrace();

private:
    QProcess *startMsg(const QStringList &arguments, const QString &runtime = QString());
    QProcess *startWatcher(const QStringList &ids, QString *guid);
    QStringList readLines(QProcess *process, int count);

    // Holds the runtime and registry folders for every test and child process.
    QTemporaryDir m_dir;
    // Recreated for every test, so one test's mappings never reach the next.
    std::unique_ptr<ORBMessageCenter> m_center;
};

void tst_MessageCenter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("ORB_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("run"))));
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("registry"))));
}

void tst_MessageCenter::cleanupTestCase()
{
    // Removes the folder on exit only when QTest reports no failure, so a failed run's files stay
    // on disk.
    m_dir.setAutoRemove(!QTest::currentTestFailed());
}

void tst_MessageCenter::init()
{
    m_center = std::make_unique<ORBMessageCenter>();
}

void tst_MessageCenter::cleanup()
{
    m_center.reset();
}

// Starts orb-msg from the test binary's folder without waiting for it. A non-empty runtime
// replaces ORB_RUNTIME_DIR for that child alone. The QProcess is parented to the test object.
QProcess *tst_MessageCenter::startMsg(const QStringList &arguments, const QString &runtime)
{
    auto *process = new QProcess(this);
    if (!runtime.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORB_RUNTIME_DIR"), runtime);
        process->setProcessEnvironment(environment);
    }
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-msg"), arguments);
    return process;
}

// Waits for the watcher's first stderr line and then takes the text after "watching as " as its
// guid. It stops waiting when the process ends or after 10 s. If the marker never appears, *guid
// is left untouched, which callers catch by checking that it is empty.
QProcess *tst_MessageCenter::startWatcher(const QStringList &ids, QString *guid)
{
    QProcess *watcher = startMsg(QStringList{QStringLiteral("watch")} + ids);
    // The hub answers the registration on this thread, so the wait must keep
    // the event loop running.
    const QByteArray marker("watching as ");
    QByteArray said;
    QDeadlineTimer deadline(10000);
    while (!said.contains('\n') && watcher->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QTest::qWait(10);
        said += watcher->readAllStandardError();
    }
    const int at = said.indexOf(marker);
    if (at >= 0)
        *guid = QString::fromUtf8(said.mid(at + marker.size())).trimmed();
    return watcher;
}

// Collects up to count trimmed stdout lines within 10 s. It may return fewer, which makes the
// caller's comparison fail instead of hanging. qWait keeps events flowing between polls.
QStringList tst_MessageCenter::readLines(QProcess *process, int count)
{
    QStringList lines;
    QDeadlineTimer deadline(10000);
    while (lines.size() < count && !deadline.hasExpired()) {
        if (process->canReadLine())
            lines.append(QString::fromUtf8(process->readLine()).trimmed());
        else
            QTest::qWait(10);
    }
    return lines;
}

void tst_MessageCenter::inProcessListenerGetsItsMessages()
{
    ORBSignalSlotMessageListener listener;
    // A signal-slot listener reports itself as in-process before it is registered.
    QVERIFY(listener.isInProcess());
    listener.addMessageID(ORBMessage::PushMessage);
    listener.addMessageID(ORBMessage::MainWindowShown);
    QVERIFY(ORBMessageClient::registerListener(&listener));
    QVERIFY(listener.isRegistered());

    QSignalSpy spy(&listener, &ORBSignalSlotMessageListener::sigSendMessage);
    QVERIFY(ORBMessageClient::sendMessage(ORBMessage::PushMessage, QStringLiteral("{\"title\":\"通知\"}")));
    // MainWindowHidden is not subscribed yet: the send still succeeds, but the spy gets nothing,
    // so two signals are expected, not three.
    QVERIFY(ORBMessageClient::sendMessage(ORBMessage::MainWindowHidden, QStringLiteral("not for us")));
    QVERIFY(ORBMessageClient::sendMessage(ORBMessage::MainWindowShown, QString()));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).value<ORBMessageID>(), ORBMessageID(ORBMessage::PushMessage));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("{\"title\":\"通知\"}"));
    QCOMPARE(spy.at(1).at(0).value<ORBMessageID>(), ORBMessageID(ORBMessage::MainWindowShown));

    // Added after registration: the hub maps it at once.
    listener.addMessageID(ORBMessage::MainWindowHidden);
    QVERIFY(ORBMessageClient::sendMessage(ORBMessage::MainWindowHidden, QStringLiteral("now")));
    QTRY_COMPARE(spy.count(), 3);
}

// Subscribing to 500 twice and registering the same address a second time must still leave a
// single guid under 500.
void tst_MessageCenter::sameIdentifierTwiceMapsOnce()
{
    ORBSignalSlotMessageListener listener;
    listener.addMessageID(500);
    listener.addMessageID(500);
    QVERIFY(ORBMessageClient::registerListener(&listener));
    QVERIFY(ORBMessageClient::sendToCenter(ORBMessageClient::RegisterInProcess,
                                           ORBMessageCenter::addressText(&listener), ORBMessageClient::TimeoutMs));
    QCOMPARE(m_center->guidsFor(500), QStringList{listener.guid()});
    QSignalSpy spy(&listener, &ORBSignalSlotMessageListener::sigSendMessage);
    // The first 501 goes out before the listener subscribes and is dropped. The second arrives
    // after "once", so a count of exactly 2 rules out a duplicate delivery of "once".
    QVERIFY(ORBMessageClient::sendMessage(500, QStringLiteral("once")));
    QVERIFY(ORBMessageClient::sendMessage(501, QStringLiteral("marker")));
    listener.addMessageID(501);
    QVERIFY(ORBMessageClient::sendMessage(501, QStringLiteral("marker")));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("once"));
}

void tst_MessageCenter::nobodySubscribedIsStillTrue()
{
    // A message with no subscriber still counts as sent.
    QVERIFY(ORBMessageClient::sendMessage(123456, QStringLiteral("to nobody")));
}

void tst_MessageCenter::outOfProcessListenerGetsExactlyItsMessages()
{
    QString guid;
    // The watcher asks for 121 twice, yet the hub maps its guid under 121 only once.
    QProcess *watcher = startWatcher({QStringLiteral("120"), QStringLiteral("121"), QStringLiteral("121")}, &guid);
    QVERIFY(!guid.isEmpty());
    QCOMPARE(m_center->guidsFor(121), QStringList{guid});

    // 303 is not subscribed, so only three lines are expected. Each line is the id, a tab and the
    // body in JSON-style quotes, with the quotes and the newline escaped.
    const QList<QPair<int, QString>> sent = {{120, QStringLiteral("培训")}, {303, QStringLiteral("no")},
                                             {121, QStringLiteral("a \"quoted\"\nline")}, {120, QString()}};
    for (const auto &[id, body] : sent) {
        // Published by a third process, as siblings do.
        QProcess *publisher = startMsg({QStringLiteral("send"), QString::number(id), body});
        // Each publisher has to exit before the next one starts, which fixes the order in which
        // the watcher prints.
        QTRY_VERIFY_WITH_TIMEOUT(publisher->state() == QProcess::NotRunning, 10000);
        QCOMPARE(publisher->exitCode(), 0);
    }
    const QStringList lines = readLines(watcher, 3);
    QCOMPARE(lines, (QStringList{QStringLiteral("120\t\"培训\""), QStringLiteral("121\t\"a \\\"quoted\\\"\\nline\""),
                                 QStringLiteral("120\t\"\"")}));
    watcher->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(watcher->state() == QProcess::NotRunning, 10000);
    // A terminated watcher exits with code 0 after it shuts down.
    QCOMPARE(watcher->exitCode(), 0);
}

void tst_MessageCenter::disabledListenerGetsNothing()
{
    QString guid;
    QProcess *watcher = startWatcher({QStringLiteral("125")}, &guid);
    // While the listener is disabled, the message sent must not reach it; readLines expects
    // "enabled again" as the very first line.
    QVERIFY(ORBMessageClient::sendToCenter(ORBMessageClient::DisableListener, guid, ORBMessageClient::TimeoutMs));
    QVERIFY(ORBMessageClient::sendMessage(125, QStringLiteral("while disabled")));
    QVERIFY(ORBMessageClient::sendToCenter(ORBMessageClient::EnableListener, guid, ORBMessageClient::TimeoutMs));
    QVERIFY(ORBMessageClient::sendMessage(125, QStringLiteral("enabled again")));
    QCOMPARE(readLines(watcher, 1), QStringList{QStringLiteral("125\t\"enabled again\"")});
    watcher->terminate();
    QTRY_VERIFY_WITH_TIMEOUT(watcher->state() == QProcess::NotRunning, 10000);
}

void tst_MessageCenter::unregisteredListenerGetsNothing()
{
    QString guid;
    QProcess *watcher = startWatcher({QStringLiteral("326"), QStringLiteral("322")}, &guid);
    QCOMPARE(m_center->guidsFor(326), QStringList{guid});
    QCOMPARE(m_center->guidsFor(322), QStringList{guid});

    watcher->terminate(); // unregisters on the way out
    QTRY_VERIFY_WITH_TIMEOUT(watcher->state() == QProcess::NotRunning, 10000);
    QCOMPARE(watcher->exitCode(), 0);
    // Both of the watcher's mappings are gone once it has exited.
    QVERIFY(m_center->guidsFor(326).isEmpty());
    QVERIFY(m_center->guidsFor(322).isEmpty());
}

void tst_MessageCenter::deadListenerIsDropped()
{
    QString guid;
    QProcess *watcher = startWatcher({QStringLiteral("321")}, &guid);
    QCOMPARE(m_center->guidsFor(321), QStringList{guid});
    // Killing the watcher gives it no chance to unregister.
    watcher->kill(); // no chance to unregister
    QVERIFY(watcher->waitForFinished(10000));

    // Sending to 321 is what lets the hub notice the dead listener; the mapping is then expected
    // to empty, and QTRY allows for that taking a moment.
    QVERIFY(ORBMessageClient::sendMessage(321, QStringLiteral("to the dead")));
    QTRY_VERIFY(m_center->guidsFor(321).isEmpty());
}

// Each row holds a command whose text is not JSON, has a field of the wrong type, or lacks a
// field.
void tst_MessageCenter::malformedCommandsChangeNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("text");

    QTest::newRow("register: not JSON") << int(ORBMessageClient::RegisterListener) << QStringLiteral("{oops");
    QTest::newRow("register: list not text") << int(ORBMessageClient::RegisterListener)
                                             << QStringLiteral("{\"ORBMessageIDList\":7,\"ORBListenerGuid\":\"{x}\"}");
    QTest::newRow("send: array") << int(ORBMessageClient::SendMessage) << QStringLiteral("[1,2]");
    QTest::newRow("send: id not a number") << int(ORBMessageClient::SendMessage)
                                           << QStringLiteral("{\"ORBMessageID\":\"600\",\"ORBMessageBody\":\"x\"}");
    QTest::newRow("add: guid missing") << int(ORBMessageClient::AddMessageID) << QStringLiteral("{\"ORBMessageID\":600}");
}

void tst_MessageCenter::malformedCommandsChangeNothing()
{
    QFETCH(int, command);
    QFETCH(QString, text);

    ORBSignalSlotMessageListener listener;
    listener.addMessageID(600);
    QVERIFY(ORBMessageClient::registerListener(&listener));
    QSignalSpy spy(&listener, &ORBSignalSlotMessageListener::sigSendMessage);

    // The hub rejects the malformed command. Afterwards exactly one proper message reaches the
    // listener, so the bad command neither registered, sent nor disturbed anything.
    QVERIFY(!ORBMessageClient::sendToCenter(command, text, ORBMessageClient::TimeoutMs));
    QVERIFY(ORBMessageClient::sendMessage(600, QStringLiteral("the only one")));
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(1).toString(), QStringLiteral("the only one"));
}

void tst_MessageCenter::foreignAddressIsIgnored()
{
    // An address this hub was never handed is not taken for a listener.
    QVERIFY(ORBMessageClient::sendToCenter(ORBMessageClient::RegisterInProcess, QStringLiteral("12345678"),
                                           ORBMessageClient::TimeoutMs));
    // "0" is likewise unknown, so unregistering it is accepted and changes nothing.
    QVERIFY(ORBMessageClient::sendToCenter(ORBMessageClient::UnregisterInProcess, QStringLiteral("0"),
                                           ORBMessageClient::TimeoutMs));
    // The hub still answers after both bogus addresses.
    QVERIFY(ORBMessageClient::sendMessage(700, QStringLiteral("still alive")));
}

void tst_MessageCenter::noHubMeansFalseAndTrace()
{
    // The runtime override points at a folder with no hub in it.
    QProcess *publisher = startMsg({QStringLiteral("send"), QStringLiteral("122"), QStringLiteral("lost body")},
                                   m_dir.filePath(QStringLiteral("empty-runtime")));
    QVERIFY(publisher->waitForFinished(10000));
    // Without a hub, the send exits with 1 and prints "MessageCenter is not Running:" followed by
    // the body on stderr.
    QCOMPARE(publisher->exitCode(), 1);
    QCOMPARE(QString::fromUtf8(publisher->readAllStandardError()).trimmed(),
             QStringLiteral("MessageCenter is not Running:lost body"));
}

void tst_MessageCenter::controlTakesOnly32BitCommands_data()
{
    QTest::addColumn<quint64>("tag");
    QTest::addColumn<bool>("taken");
    QTest::newRow("send") << quint64(ORBMessageClient::SendMessage) << true;
    // The low 32 bits equal SendMessage, but a set high bit makes the tag a different command, and
    // it must be refused.
    QTest::newRow("send plus 2^32") << ((quint64(1) << 32) + ORBMessageClient::SendMessage) << false;
    QTest::newRow("send in the high half") << ((quint64(0xFFFFFFFF) << 32) + ORBMessageClient::SendMessage) << false;
}

void tst_MessageCenter::controlTakesOnly32BitCommands()
{
    QFETCH(quint64, tag);
    QFETCH(bool, taken);
    ORBSignalSlotMessageListener listener;
    listener.addMessageID(777);
    QVERIFY(ORBMessageClient::registerListener(&listener));
    QSignalSpy received(&listener, &ORBSignalSlotMessageListener::sigSendMessage);

    // The hub's hidden control window is located by its property, not by title or class.
    const WindowHandle control = FindWindowByProp(ORBMessageClient::ControlWindowProperty);
    QVERIFY(control != 0);
    const QString send = QStringLiteral(R"({"ORBMessageID": 777, "ORBMessageBody": "x", "ORBMessageSendType": 2})");
    // SendCopyData answers 1 when the hub takes the command and 0 when it refuses it.
    QCOMPARE(SendCopyData(control, tag, send, false), qint64(taken ? 1 : 0));
    // Delivery is queued: a proper send made after it arrives after it.
    QVERIFY(ORBMessageClient::sendMessage(777, QStringLiteral("marker")));
    QTRY_VERIFY(!received.isEmpty() && received.last().at(1).toString() == QLatin1String("marker"));
    // An accepted command adds its "x" before the marker, giving 2 signals; a refused one leaves
    // only the marker.
    QCOMPARE(received.size(), taken ? 2 : 1);
}

void tst_MessageCenter::controlWindowIsNeverShown()
{
    const WindowHandle control = FindWindowByProp(ORBMessageClient::ControlWindowProperty);
    QVERIFY(control != 0);
    // Bringing the window to the front and making it topmost both report success, yet the window
    // must stay invisible.
    QVERIFY(NativeWindows::bringToFront(control));
    QVERIFY(NativeWindows::setTopmost(control));
    QVERIFY(!NativeWindows::isVisible(control));
}

QTEST_MAIN(tst_MessageCenter)
#include "tst_messagecenter.moc"
