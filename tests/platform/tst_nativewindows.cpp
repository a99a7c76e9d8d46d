/*
 * Tests NativeWindows lookup, messaging and state queries, mostly against orb-test-peer processes
 * run through PeerProcess. The peer answers a sent message with wParam * 2 + lParam and a
 * copy-data with tag plus byte count, and prints each one as a line. The tests can therefore check
 * both the returned result and the peer's output. initTestCase points ORB_RUNTIME_DIR at a
 * temporary folder, whose "window" subfolder holds window entries and sockets. Some tests write
 * raw bytes to a receiver's socket to show that bad frames or unread replies don't stop it
 * answering. Others use in-process windows to check the same-process path and the GUI-thread rule.
 */
#include "PeerProcess.h"

#include "platform/LocalCodePage.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"
#include "platform/WindowFrame.h"

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Lets WindowMessage serve as a QTest data column in deliversToAnotherProcess_data.
Q_DECLARE_METATYPE(WindowMessage)

class tst_NativeWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void findsAcrossProcessesInCreationOrder_data();
    void findsAcrossProcessesInCreationOrder();
    void searchStopsAtTheTableLimit();
    void windowsOfAKilledProcessDisappear();

    void deliversToAnotherProcess_data();
    void deliversToAnotherProcess();
    void sendToAHungReceiverTimesOut();
    void sendToAClosedWindowReportsNoWindow();

    void receiverSurvivesBadFrames_data();
    void receiverSurvivesBadFrames();
    void receiverDropsASenderThatNeverReads();

    void ownWindowsAreServedInProcess();
    void answersFromTheWidgetState_data();
    void answersFromTheWidgetState();

private:
    WindowHandle startPeer(const QStringList &arguments);
    void expectAnswering(PeerProcess &peer);

    QTemporaryDir m_runtime;
    // Peers started by startPeer stay alive here until the test object is destroyed.
    std::vector<std::unique_ptr<PeerProcess>> m_peers;
};

void tst_NativeWindows::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Set before any window exists; peers inherit it through the environment, so every registry
    // entry and socket of the run stays inside the temporary folder.
    qputenv("ORB_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

// Returns the peer's first window, or 0 when it didn't print "ready" in time or made no windows.
WindowHandle tst_NativeWindows::startPeer(const QStringList &arguments)
{
    m_peers.push_back(std::make_unique<PeerProcess>(arguments));
    if (!m_peers.back()->waitReady() || m_peers.back()->windows().isEmpty())
        return 0;
    return m_peers.back()->windows().first();
}

// A normal message still gets its answer: the receiver is alive and its
// connection handling intact.
void tst_NativeWindows::expectAnswering(PeerProcess &peer)
{
    WindowMessage message;
    message.message = 2030;
    message.wParam = 20;
    message.lParam = 2;
    // The peer answers wParam * 2 + lParam, so 20 and 2 give 42.
    const SendResult result = NativeWindows::send(peer.windows().first(), message, 5000);
    QCOMPARE(result.status, SendResult::Delivered);
    QCOMPARE(result.result, 42);
}

void tst_NativeWindows::findsAcrossProcessesInCreationOrder_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("searched");
    QTest::newRow("same spelling") << "ORB_ORDER_A" << "ORB_ORDER_A";
    // Searching in another case must find the same windows: property names match without regard to
    // case.
    QTest::newRow("other case") << "ORB_ORDER_B" << "orb_order_b";
}

void tst_NativeWindows::findsAcrossProcessesInCreationOrder()
{
    QFETCH(QString, property);
    QFETCH(QString, searched);
    // Each peer is started only after the previous one is ready, so creation order is first,
    // unrelated, second; the unrelated peer's window must be skipped.
    PeerProcess first({QStringLiteral("--windows"), QStringLiteral("2"), QStringLiteral("--property"), property});
    QVERIFY(first.waitReady());
    PeerProcess unrelated({QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--property"),
                           QStringLiteral("ORB_OTHER")});
    QVERIFY(unrelated.waitReady());
    PeerProcess second({QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--property"), property});
    QVERIFY(second.waitReady());

    // Matches come back in creation order: first's two windows, then second's one.
    const QVector<WindowHandle> expected = first.windows() + second.windows();
    QCOMPARE(NativeWindows::findAll(searched), expected);
    QCOMPARE(NativeWindows::find(searched), first.windows().first());
    QCOMPARE(NativeWindows::processId(second.windows().first()), second.pid());
    // The peer stores each window's own handle as the property value, so reading it back returns
    // the handle.
    QCOMPARE(NativeWindows::property(first.windows().last(), searched), first.windows().last());
    // An unmatched name yields handle 0.
    QCOMPARE(NativeWindows::find(QStringLiteral("ORB_NOBODY")), WindowHandle(0));
}

void tst_NativeWindows::searchStopsAtTheTableLimit()
{
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("2060"), QStringLiteral("--property"),
                      QStringLiteral("ORB_MANY")});
    QVERIFY(peer.waitReady());
    QCOMPARE(peer.windows().size(), 2060);
    // 2060 matching windows, but findAll must return only the first MaxSearchResults, in creation
    // order.
    QCOMPARE(NativeWindows::findAll(QStringLiteral("ORB_MANY")), peer.windows().mid(0, NativeWindows::MaxSearchResults));
}

void tst_NativeWindows::windowsOfAKilledProcessDisappear()
{
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--property"),
                      QStringLiteral("ORB_DOOMED")});
    QVERIFY(peer.waitReady());
    const WindowHandle window = peer.windows().first();
    QCOMPARE(NativeWindows::find(QStringLiteral("ORB_DOOMED")), window);

    // After the kill, find, isWindow, send and post must all treat the handle as gone.
    peer.kill();
    QCOMPARE(NativeWindows::find(QStringLiteral("ORB_DOOMED")), WindowHandle(0));
    QVERIFY(!NativeWindows::isWindow(window));
    QCOMPARE(NativeWindows::send(window, WindowMessage(), 1000).status, SendResult::NoWindow);
    QVERIFY(!NativeWindows::post(window, WindowMessage()));
    // The dead process's entry and socket were cleaned up on the way.
    const QStringList left = QDir(m_runtime.filePath(QStringLiteral("window"))).entryList(QDir::Files);
    for (const QString &name : left)
        QVERIFY2(!name.contains(QString::number(peer.pid())) && !name.startsWith(QStringLiteral("%1").arg(window, 16, 16, QLatin1Char('0'))), qPrintable(name));
}

void tst_NativeWindows::deliversToAnotherProcess_data()
{
    QTest::addColumn<bool>("posted");
    QTest::addColumn<WindowMessage>("message");
    QTest::addColumn<qint64>("expectedResult");
    QTest::addColumn<QString>("expectedLine");

    WindowMessage plain;
    plain.message = 2045;
    plain.wParam = 7;
    plain.lParam = -3;
    // A post returns no result, so 0 is expected; sent, 7 * 2 + -3 gives 11, and both print the
    // same line.
    QTest::newRow("post") << true << plain << qint64(0) << "message 2045 7 -3";
    QTest::newRow("send") << false << plain << qint64(11) << "message 2045 7 -3";

    const QString text = QStringLiteral("Knowledge:钢筋 €");
    const QByteArray utf8 = text.toUtf8() + '\0';
    // The zero terminator is part of the data and counted: the result is tag 0 plus the full byte
    // count.
    QTest::newRow("copy-data UTF-8") << false << WindowMessage::copyData(0, utf8) << qint64(utf8.size())
                                     << QStringLiteral("copydata 0 ") + QString::fromLatin1(utf8.toHex());
    const QByteArray gbk = LocalCodePage::fromUnicode(QStringLiteral("登录成功")) + '\0';
    // Pins the local code page conversion to fixed bytes before the row relies on them.
    QCOMPARE(gbk.toHex(), QByteArray("b5c7c2bcb3c9b9a600"));
    // Expected result is the tag 1004 plus the byte count, and the printed line carries the tag.
    QTest::newRow("copy-data GBK") << false << WindowMessage::copyData(1004, gbk) << qint64(1004 + gbk.size())
                                   << QStringLiteral("copydata 1004 ") + QString::fromLatin1(gbk.toHex());
}

void tst_NativeWindows::deliversToAnotherProcess()
{
    QFETCH(bool, posted);
    QFETCH(WindowMessage, message);
    QFETCH(qint64, expectedResult);
    QFETCH(QString, expectedLine);

    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1")});
    QVERIFY(peer.waitReady());
    if (posted) {
        QVERIFY(NativeWindows::post(peer.windows().first(), message));
    } else {
        const SendResult result = NativeWindows::send(peer.windows().first(), message, 5000);
        QCOMPARE(result.status, SendResult::Delivered);
        QCOMPARE(result.result, expectedResult);
    }
    // Polled, since a post returns before the peer has handled and printed it; exactly one line
    // shows nothing else arrived.
    QTRY_COMPARE(peer.lines(), QStringList{expectedLine});
}

void tst_NativeWindows::sendToAHungReceiverTimesOut()
{
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1"), QStringLiteral("--hang")});
    QVERIFY(peer.waitReady());
    // The --hang peer never returns to its event loop after "ready", so the 1000 ms limit runs out
    // and the result stays 0.
    const SendResult result =
        NativeWindows::send(peer.windows().first(), WindowMessage::copyData(0, QByteArrayLiteral("x")), 1000);
    QCOMPARE(result.status, SendResult::TimedOut);
    QCOMPARE(result.result, 0);
}

void tst_NativeWindows::sendToAClosedWindowReportsNoWindow()
{
    QObject owner;
    auto *window = new NativeWindow(&owner, [](const WindowMessage &, qint64 *result) {
        *result = 1;
        return true;
    });
    const WindowHandle handle = window->handle();
    QVERIFY(handle != 0);
    // Deleting the window must unregister its handle at once: the send and isWindow right after
    // already see it gone.
    delete window;
    QCOMPARE(NativeWindows::send(handle, WindowMessage(), 1000).status, SendResult::NoWindow);
    QVERIFY(!NativeWindows::isWindow(handle));
}

void tst_NativeWindows::receiverSurvivesBadFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");

    WindowFrame frame;
    frame.kind = WindowFrame::Kind::Post;
    frame.message.message = 9;
    const QByteArray good = frame.encode();

    // Each row starts from one well-formed encoded Post frame and cuts or damages it as the row
    // name says, or sends bytes that are no frame at all.
    QTest::newRow("cut short") << good.left(20);
    QByteArray oversized = good;
    oversized[3] = char(0x7f);
    QTest::newRow("oversized") << oversized;
    QByteArray wrongVersion = good;
    wrongVersion[4] = char(9);
    QTest::newRow("unknown version") << wrongVersion;
    QByteArray wrongKind = good;
    wrongKind[5] = char(77);
    QTest::newRow("unknown kind") << wrongKind;
    QTest::newRow("data longer than the frame") << good.left(44) + QByteArray::fromHex("ff000000");
    QTest::newRow("too short for a header") << QByteArray::fromHex("04000000deadbeef");
    QTest::newRow("noise") << QByteArray(300, char(0xa5));
}

void tst_NativeWindows::receiverSurvivesBadFrames()
{
    QFETCH(QByteArray, bytes);
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1")});
    QVERIFY(peer.waitReady());

    QLocalSocket raw;
    // Connects straight to the socket of the last listed window, bypassing NativeWindows framing.
    raw.connectToServer(NativeWindows::list().constLast().socketPath);
    QVERIFY(raw.waitForConnected());
    raw.write(bytes);
    QVERIFY(raw.waitForBytesWritten());
    raw.disconnectFromServer();

    expectAnswering(peer);
    // The good message must be the only line printed: none of the bad bytes was handled as a
    // message.
    QTRY_COMPARE(peer.lines(), QStringList{QStringLiteral("message 2030 20 2")});
}

void tst_NativeWindows::receiverDropsASenderThatNeverReads()
{
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1")});
    QVERIFY(peer.waitReady());
    // A Send frame asks for a reply, and this sender never reads one.
    WindowFrame frame;
    frame.kind = WindowFrame::Kind::Send;
    frame.target = peer.windows().first();
    const QByteArray request = frame.encode();

    // A plain socket, as Qt's own would read the replies behind our back.
    const QByteArray path = QFile::encodeName(NativeWindows::list().constLast().socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0);
    // With a 30 s send timeout, a receiver that neither reads nor drops makes send fail rather
    // than block forever.
    const timeval limit {30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // Far more requests than the socket buffers and the receiver's allowance
    // for unread replies hold: the receiver must drop the connection rather
    // than wait for it.
    bool dropped = false;
    // MSG_NOSIGNAL makes a write to a dropped connection fail with an error instead of raising
    // SIGPIPE; the first failed send ends the loop.
    for (int i = 0; i < 200000 && !dropped; ++i)
        dropped = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) < 0;
    ::close(fd);
    // dropped is true only if some send failed within the 200000 requests.
    QVERIFY(dropped);
    expectAnswering(peer);
}

void tst_NativeWindows::ownWindowsAreServedInProcess()
{
    QObject owner;
    QList<WindowMessage> received;
    // The handler records each message and answers 99.
    NativeWindow window(&owner, [&received](const WindowMessage &message, qint64 *result) {
        received.append(message);
        *result = 99;
        return true;
    });
    QVERIFY(window.handle() != 0);
    QVERIFY(window.setWindowProperty(QStringLiteral("ORB_OWN_FRAME"), window.handle()));
    QCOMPARE(NativeWindows::find(QStringLiteral("ORB_OWN_FRAME")), window.handle());
    // Removing by the lower-case name also works, since property names ignore case.
    window.removeWindowProperty(QStringLiteral("orb_own_frame"));
    QCOMPARE(NativeWindows::find(QStringLiteral("ORB_OWN_FRAME")), WindowHandle(0));

    WindowMessage message;
    message.message = 2027;
    QCOMPARE(NativeWindows::send(window.handle(), message, 1000).result, 99);
    QCOMPARE(received.size(), 1);

    QVERIFY(NativeWindows::post(window.handle(), message));
    // A post is queued, not run inline: the count is still 1 right after and reaches 2 once the
    // event loop runs.
    QCOMPARE(received.size(), 1);
    QTRY_COMPARE(received.size(), 2);

    // From another thread the message takes the socket and is still handled
    // here, on this thread.
    SendResult fromWorker;
    // The worker blocks in send; QTRY_VERIFY keeps this thread's event loop running so the message
    // can be handled here.
    std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = NativeWindows::send(window.handle(), message, 5000); }));
    worker->start();
    QTRY_VERIFY(worker->isFinished());
    QCOMPARE(fromWorker.status, SendResult::Delivered);
    QCOMPARE(fromWorker.result, 99);
    QCOMPARE(received.size(), 3);

    // Windows belong to the GUI thread: one made elsewhere is not registered.
    WindowHandle madeElsewhere = 1;
    worker.reset(QThread::create([&madeElsewhere] {
        QObject elsewhere;
        // The temporary NativeWindow, made off the GUI thread, reports handle 0 and is destroyed
        // at once.
        madeElsewhere = NativeWindow(&elsewhere).handle();
    }));
    worker->start();
    QTRY_VERIFY(worker->isFinished());
    QCOMPARE(madeElsewhere, WindowHandle(0));
}

void tst_NativeWindows::answersFromTheWidgetState_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimised");
    const QString widget = QStringLiteral("--widget");
    // Only a shown or minimised widget counts as visible; windows made on a plain QObject never
    // do.
    QTest::newRow("shown widget") << QStringList{widget} << true << false;
    QTest::newRow("minimised widget") << QStringList{widget, QStringLiteral("--minimised")} << true << true;
    QTest::newRow("hidden widget") << QStringList{widget, QStringLiteral("--hidden")} << false << false;
    QTest::newRow("hidden object") << QStringList{QStringLiteral("--windows"), QStringLiteral("1")} << false << false;
}

void tst_NativeWindows::answersFromTheWidgetState()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, visible);
    QFETCH(bool, minimised);
    PeerProcess peer(arguments);
    QVERIFY(peer.waitReady());
    const WindowHandle window = peer.windows().first();
    QCOMPARE(NativeWindows::isVisible(window), visible);
    QCOMPARE(NativeWindows::isMinimised(window), minimised);
    // Raising and topmost act on what is shown; only the owner shows a
    // window or restores it.
    QVERIFY(NativeWindows::bringToFront(window));
    QVERIFY(NativeWindows::setTopmost(window));
    QCOMPARE(NativeWindows::isVisible(window), visible);
    QCOMPARE(NativeWindows::isMinimised(window), minimised);
}

QTEST_GUILESS_MAIN(tst_NativeWindows)
#include "tst_nativewindows.moc"
