/*
 * Tests the named-pipe transport, which maps pipe names onto Unix sockets under ORB_RUNTIME_DIR,
 * as pipeNamesStayInTheirFolder shows. Each test gets a fresh ORBNamedPipeListener on kPipe with a
 * QSignalSpy on its receive signal. Messages come from an in-process ORBNamedPipeSender, from the
 * orb-msg helper's pipe command, or from raw LocalPipe clients writing hand-made frames. A frame
 * is a little-endian 32-bit number, then a 32-bit length, then that many bytes of UTF-8 text
 * ending in a counted NUL. The other tests bound server and sender behaviour under stalled peers,
 * floods of clients, oversized or broken frames, another user's connections and a second server on
 * the same name.
 */
#include "messaging/ORBNamedPipe.h"
#include "messaging/ORBNamedPipeListener.h"
#include "messaging/ORBNamedPipeSender.h"
#include "messaging/ORBPipeServer.h"
#include "platform/LocalPipe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A Windows-style pipe name; socketPath maps it to run/pipe/ORBTest in the temporary folder.
const QString kPipe = QStringLiteral("//./Pipe/ORBTest");

// Builds an 8-byte header of number and length, both little-endian, followed by the bytes as
// given. The length need not match the bytes, which lets tests build frames that lie: frame(2029,
// 1, "\0") is 9 bytes long.
QByteArray frame(qint32 number, quint32 length, const QByteArray &bytes)
{
    // Left uninitialized because both 4-byte fields are overwritten next.
    QByteArray data(8, Qt::Uninitialized);
    qToLittleEndian(number, data.data());
    qToLittleEndian(length, data.data() + 4);
    return data + bytes;
}

// Counts the entries in /proc/self/fd. Only the difference between two calls is used, so anything
// the listing itself holds cancels out.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

// A server that never accepts: its queue of waiting connections is full, so
// a further connect would wait until it takes one.
class FullQueueServer
{
public:
    // Binds with a backlog of 0, then fills the queue with non-blocking connects until one fails
    // or 64 are queued. m_full is set only when a connect fails. If bind or listen fails it
    // returns early and is not full.
    explicit FullQueueServer(const QString &path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ::unlink(address.sun_path);
        m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listenFd, 0) != 0)
            return;
        while (m_waiting.size() < 64) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::close(fd);
                m_full = true;
                break;
            }
            m_waiting.push_back(fd);
        }
    }
    ~FullQueueServer() { close(); }

    bool isFull() const { return m_full; }
    // Closing wakes a connect that waits on the queue.
    void close()
    {
        for (int fd : m_waiting)
            ::close(fd);
        m_waiting.clear();
        // Closing the listening socket as well frees the path and makes later connects fail at
        // once.
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
    }

private:
    int m_listenFd = -1;
    std::vector<int> m_waiting;
    bool m_full = false;
};

} // namespace

class tst_NamedPipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void messagesArrive_data();
    void messagesArrive();
    void framingIsExact_data();
    void framingIsExact();
    void noServerFailsAfterRetries();
    void twoClientsAtOnce();
    void silentClientGivesReadFailed();
    void stuckServerNeverHoldsTheSender_data();
    void stuckServerNeverHoldsTheSender();
    void idleClientsNeverDelayAMessage();
    void floodOfClientsIsCapped();
    void textsHeldAcrossClientsAreCapped();
    void clientOfAnotherUserIsRefused();
    void brokenFramesAreDroppedAndServingGoesOn_data();
    void brokenFramesAreDroppedAndServingGoesOn();
    void pipeNamesStayInTheirFolder_data();
    void pipeNamesStayInTheirFolder();
    void liveServerKeepsItsName();

private:
    QProcess *startClient(const QStringList &arguments);

    QTemporaryDir m_dir;
    std::unique_ptr<ORBNamedPipeListener> m_listener;
    // Records each message the listener emits, as a (number, text) pair.
    std::unique_ptr<QSignalSpy> m_received;
};

void tst_NamedPipe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Points the socket folder into the temporary directory for this process and any helper it
    // starts.
    qputenv("ORB_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("run"))));
}

void tst_NamedPipe::cleanupTestCase()
{
    m_dir.setAutoRemove(!QTest::currentTestFailed());
}

void tst_NamedPipe::init()
{
    m_listener = std::make_unique<ORBNamedPipeListener>();
    // The spy is attached before start, so no message can arrive unobserved.
    m_received = std::make_unique<QSignalSpy>(m_listener.get(), &ORBNamedPipeListener::signalRecieveMsg);
    // This listener holds kPipe for the whole test; liveServerKeepsItsName relies on it.
    QVERIFY(m_listener->start(kPipe));
}

void tst_NamedPipe::cleanup()
{
    // The spy goes first because it watches the listener.
    m_received.reset();
    m_listener.reset();
}

// Runs "orb-msg pipe <name> <number> <text>" as a separate client.
QProcess *tst_NamedPipe::startClient(const QStringList &arguments)
{
    auto *process = new QProcess(this);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-msg"),
                   QStringList{QStringLiteral("pipe")} + arguments);
    return process;
}

void tst_NamedPipe::messagesArrive_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty text") << 2029 << QString();
    QTest::newRow("Chinese") << 1001 << QStringLiteral("打开应用|开始工作");
    QTest::newRow("negative number") << -7 << QStringLiteral("x");
    // 200000 characters check that a long text crosses the pipe intact.
    QTest::newRow("large text") << 1002 << QString(200000, QLatin1Char('z'));
}

void tst_NamedPipe::messagesArrive()
{
    QFETCH(int, number);
    QFETCH(QString, text);

    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(number, text));
    QVERIFY(m_received->wait(5000));
    QCOMPARE(m_received->first().at(0).toInt(), number);
    QCOMPARE(m_received->first().at(1).toString(), text);
}

void tst_NamedPipe::framingIsExact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // An empty text still sends its NUL, so the length is 1; "中" is three UTF-8 bytes plus the
    // NUL, so 4.
    QTest::newRow("empty") << QString() << frame(2029, 1, QByteArray(1, '\0'));
    QTest::newRow("UTF-8") << QStringLiteral("中") << frame(2029, 4, QByteArray("\xE4\xB8\xAD\0", 4));
}

void tst_NamedPipe::framingIsExact()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const QString raw = QStringLiteral("//./Pipe/Raw");
    // A bare LocalPipe server stands in for the listener, so the test can read the client's exact
    // bytes.
    LocalPipe server;
    QVERIFY(server.listen(raw));
    QProcess *client = startClient({raw, QStringLiteral("2029"), text});
    QCOMPARE(server.waitForClient(5000), LocalPipe::WaitResult::Connected);
    QByteArray received(bytes.size(), '\0');
    QVERIFY(server.read(received.data(), received.size(), 5000));
    QCOMPARE(received, bytes);
    char more;
    QVERIFY(!server.read(&more, 1, 5000)); // the client closed: nothing follows
    QVERIFY(client->waitForFinished(5000));
    QCOMPARE(client->exitCode(), 0);
}

void tst_NamedPipe::noServerFailsAfterRetries()
{
    ORBNamedPipeSender sender;
    QVERIFY(!sender.send(1, QStringLiteral("x"))); // no name at all

    sender.setPipeName(QStringLiteral("//./Pipe/Nobody"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!sender.send(1, QStringLiteral("x")));
    // Failing must take at least Attempts × RetryDelayMs, which shows the sender waits between
    // tries.
    QVERIFY(timer.elapsed() >= ORBNamedPipeSender::Attempts * ORBNamedPipeSender::RetryDelayMs);
}

void tst_NamedPipe::twoClientsAtOnce()
{
    QProcess *first = startClient({kPipe, QStringLiteral("1"), QStringLiteral("one")});
    QProcess *second = startClient({kPipe, QStringLiteral("2"), QStringLiteral("two")});
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_received->count(), 2, 5000);
    QSet<QString> texts;
    for (const QList<QVariant> &message : std::as_const(*m_received))
        texts.insert(message.at(1).toString());
    // The two clients run at once, so their arrival order is not fixed and the texts are compared
    // as a set.
    QCOMPARE(texts, (QSet<QString>{QStringLiteral("one"), QStringLiteral("two")}));
}

void tst_NamedPipe::silentClientGivesReadFailed()
{
    {
        LocalPipe client;
        // The client connects and is closed at the end of the block without writing anything.
        QCOMPARE(client.connectTo(kPipe, 1000), LocalPipe::ConnectResult::Connected);
    }
    QVERIFY(m_received->wait(5000));
    // A silent client yields the ReadFailed number with empty text.
    QCOMPARE(m_received->first().at(0).toInt(), ORBNamedPipe::ReadFailed);
    QCOMPARE(m_received->first().at(1).toString(), QString());
}

void tst_NamedPipe::stuckServerNeverHoldsTheSender_data()
{
    QTest::addColumn<bool>("stoppedProcess");
    QTest::newRow("never accepts") << false;
    QTest::newRow("stopped process") << true;
}

void tst_NamedPipe::stuckServerNeverHoldsTheSender()
{
    QFETCH(bool, stoppedProcess);
    const QString name = QStringLiteral("//./Pipe/Stuck");
    const QString path = LocalPipe::socketPath(name);
    // The full-queue server is used only in the first row; in the stopped-process row its path is
    // empty.
    FullQueueServer fullQueue(stoppedProcess ? QString() : path);
    QProcess peer;
    if (stoppedProcess) {
        // The script is given the socket path and must print "ready" before it is stopped with
        // SIGSTOP, after which it reads nothing.
        peer.start(QStringLiteral("python3"), {QStringLiteral(PIPE_PEER_SCRIPT), path});
        QVERIFY(peer.waitForReadyRead(10000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("ready"));
        QCOMPARE(::kill(pid_t(peer.processId()), SIGSTOP), 0);
    } else {
        QVERIFY(fullQueue.isFull());
    }

    // Sent on another thread, so that a sender that hangs fails the test
    // instead of hanging it; the guard frees it whatever happens.
    ORBNamedPipeSender sender;
    sender.setPipeName(name);
    // done is atomic because the main thread polls it; sent and elapsed are read only after done
    // has turned true.
    std::atomic<bool> done {false};
    bool sent = true;
    qint64 elapsed = 0;
    std::thread worker([&] {
        QElapsedTimer timer;
        timer.start();
        // More than the socket takes while nobody reads.
        sent = sender.send(7, QString(4 << 20, QLatin1Char('x')));
        elapsed = timer.elapsed();
        done = true;
    });
    // Freeing the queue and killing the peer lets any send that is still blocked return, so the
    // join cannot hang.
    const auto release = qScopeGuard([&] {
        fullQueue.close();
        peer.kill();
        peer.waitForFinished();
        worker.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QVERIFY(!sent);
    // A server was present, so the failure must not be reported as an absent server.
    QVERIFY(!sender.serverWasAbsent());
    // The budget, with room for a loaded machine; far below the
    // one-second allowance of a client.
    QVERIFY2(elapsed < 3 * ORBNamedPipeSender::BudgetMs, qPrintable(QString::number(elapsed)));
}

void tst_NamedPipe::idleClientsNeverDelayAMessage()
{
    // Ten clients connect and never write.
    std::vector<std::unique_ptr<LocalPipe>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<LocalPipe>());
        QCOMPARE(idle.back()->connectTo(kPipe, 1000), LocalPipe::ConnectResult::Connected);
    }
    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(5, QStringLiteral("real")));
    QVERIFY(m_received->wait(5000));
    // The idle clients are still within their allowance: what comes first
    // is the real message, not their read failures.
    QCOMPARE(m_received->first().at(0).toInt(), 5);
    QCOMPARE(m_received->first().at(1).toString(), QStringLiteral("real"));
}

void tst_NamedPipe::floodOfClientsIsCapped()
{
    const int before = openDescriptors();
    // Three times the client cap; every one of these connects is still expected to succeed.
    constexpr int kFlood = 3 * ORBPipeServer::MaxClients;
    std::vector<std::unique_ptr<LocalPipe>> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<LocalPipe>());
        QCOMPARE(flood.back()->connectTo(kPipe, 1000), LocalPipe::ConnectResult::Connected);
    }
    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(5, QStringLiteral("real")));
    // Looks for number 5 anywhere in the spy, because flood clients may produce ReadFailed entries
    // first.
    auto arrived = [this] {
        for (const QList<QVariant> &message : std::as_const(*m_received)) {
            if (message.at(0).toInt() == 5)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(arrived(), 5000);
    // The flood's own ends, and at most MaxClients server ends beside them.
    const int held = openDescriptors() - before - kFlood;
    QVERIFY2(held <= ORBPipeServer::MaxClients, qPrintable(QString::number(held)));
}

void tst_NamedPipe::textsHeldAcrossClientsAreCapped()
{
    // Each claims the largest text and sends most of it, then stalls.
    constexpr int kClients = 8;
    // 12 << 20 is 12582912 bytes per client, about 96 MiB across the eight, which the
    // static_assert checks against the cap.
    constexpr int kSent = 12 << 20;
    static_assert(qint64(kClients) * kSent > ORBPipeServer::MaxHeldBytes, "the clients together exceed the cap");
    const QString name = QStringLiteral("//./Pipe/Held");
    ORBPipeServer server;
    QVERIFY(server.listen(name));
    // The header claims MaxTextBytes, and the client sends kSent bytes of it before stalling.
    const QByteArray bytes = frame(1, ORBNamedPipe::MaxTextBytes, QByteArray(kSent, 'x'));
    std::atomic<int> written {0};
    std::atomic<bool> release {false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // Each thread keeps its connection open until release, so the server keeps holding its
        // partial text. written counts finished attempts, whether or not they succeeded.
        clients.emplace_back([&] {
            LocalPipe client;
            if (client.connectTo(name, 1000) == LocalPipe::ConnectResult::Connected)
                client.write(bytes.constData(), bytes.size(), 10000);
            ++written;
            while (!release)
                QThread::msleep(5);
        });
    }
    const auto join = qScopeGuard([&] {
        release = true;
        for (std::thread &client : clients)
            client.join();
    });
    qint64 mostHeld = 0;
    QDeadlineTimer deadline(20000);
    // Drives the server on this thread in 10 ms steps and records the peak of heldBytes until
    // every client has finished writing.
    while (written < kClients && !deadline.hasExpired()) {
        server.serve(10, [](int, const QString &) {});
        mostHeld = qMax(mostHeld, server.heldBytes());
    }
    QCOMPARE(written.load(), kClients);
    QVERIFY(mostHeld > 0);
    QVERIFY2(mostHeld <= ORBPipeServer::MaxHeldBytes, qPrintable(QString::number(mostHeld)));
}

void tst_NamedPipe::clientOfAnotherUserIsRefused()
{
    // Connecting as another user needs the superuser, so other runs skip this test.
    if (::getuid() != 0)
        QSKIP("only the superuser can connect as another user");
    // The runtime folder keeps other users out; opened for a moment, the
    // server itself must still refuse them.
    const QString socket = LocalPipe::socketPath(kPipe);
    const QStringList opened = {m_dir.path(), m_dir.filePath(QStringLiteral("run")),
                                m_dir.filePath(QStringLiteral("run/pipe")), socket};
    for (const QString &path : opened)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
    QProcess client;
    // setpriv runs python as uid and gid 65534 with no groups. It connects and sends a valid
    // 9-byte frame: 2029, length 1, NUL.
    client.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                  QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                  QStringLiteral("import socket,struct,sys\n"
                                 "s=socket.socket(socket.AF_UNIX)\n"
                                 "s.connect(sys.argv[1])\n"
                                 "s.sendall(struct.pack('<iI',2029,1)+b'\\0')\n"),
                  socket});
    // It connects and writes; the server hangs up on it.
    QVERIFY(client.waitForFinished(10000));
    // The folders and the socket go back to owner-only access.
    for (const QString &path : opened)
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);

    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(5, QStringLiteral("own user")));
    QVERIFY(m_received->wait(5000));
    // The first message seen is the test's own, so the other user's frame never reached the spy.
    QCOMPARE(m_received->first().at(0).toInt(), 5);
}

void tst_NamedPipe::brokenFramesAreDroppedAndServingGoesOn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keepOpen");

    // A 0xFFFFFFFF length, a length one above MaxTextBytes, a length of 100 with only 5 bytes
    // behind it, and a header cut after the number that stays open.
    QTest::newRow("absurd length") << frame(2029, 0xFFFFFFFFu, QByteArray("abc")) << false;
    QTest::newRow("over the limit") << frame(2029, ORBNamedPipe::MaxTextBytes + 1, QByteArray()) << false;
    QTest::newRow("shorter than claimed") << frame(2029, 100, QByteArray("short")) << false;
    QTest::newRow("stalls after the number") << frame(2029, 0, QByteArray()).left(4) << true;
}

void tst_NamedPipe::brokenFramesAreDroppedAndServingGoesOn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keepOpen);

    LocalPipe bad;
    QCOMPARE(bad.connectTo(kPipe, 1000), LocalPipe::ConnectResult::Connected);
    QVERIFY(bad.write(bytes.constData(), bytes.size(), 1000));
    if (!keepOpen)
        bad.close();

    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(5, QStringLiteral("after")));
    QVERIFY(m_received->wait(5000));
    // The broken connection has produced no message at all, not even ReadFailed, by the time the
    // real one arrives.
    QCOMPARE(m_received->count(), 1);
    QCOMPARE(m_received->first().at(0).toInt(), 5);
    QCOMPARE(m_received->first().at(1).toString(), QStringLiteral("after"));
}

void tst_NamedPipe::pipeNamesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relativePath");

    // Backslashes are accepted and normalized; ".." climbing out, an empty last part and a
    // non-pipe path all map to an empty path.
    QTest::newRow("main pipe") << QStringLiteral("//./Pipe/ORB") << QStringLiteral("pipe/ORB");
    QTest::newRow("listener") << QStringLiteral("//./Pipe/ORBListener/{abc}") << QStringLiteral("pipe/ORBListener/{abc}");
    QTest::newRow("backslashes") << QStringLiteral("\\\\.\\pipe\\ORB") << QStringLiteral("pipe/ORB");
    QTest::newRow("climbing out") << QStringLiteral("//./Pipe/ORBListener/../../x") << QString();
    QTest::newRow("empty part") << QStringLiteral("//./Pipe/ORBListener/") << QString();
    QTest::newRow("not a pipe") << QStringLiteral("/tmp/x") << QString();
}

void tst_NamedPipe::pipeNamesStayInTheirFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, relativePath);

    const QString path = LocalPipe::socketPath(name);
    if (relativePath.isEmpty())
        QVERIFY2(path.isEmpty(), qPrintable(path));
    else
        QCOMPARE(path, m_dir.filePath(QStringLiteral("run/") + relativePath));
}

void tst_NamedPipe::liveServerKeepsItsName()
{
    ORBNamedPipeListener second;
    // While the first listener is alive, a second one cannot take the same name.
    QVERIFY(!second.start(kPipe));

    ORBNamedPipeSender sender;
    sender.setPipeName(kPipe);
    QVERIFY(sender.send(9, QStringLiteral("still served")));
    QVERIFY(m_received->wait(5000));
    QCOMPARE(m_received->first().at(1).toString(), QStringLiteral("still served"));

    // The socket of a server that is gone is taken over.
    m_listener.reset();
    ORBNamedPipeListener third;
    // Once the first listener is gone, a new one can start on the same name.
    QVERIFY(third.start(kPipe));
}

QTEST_GUILESS_MAIN(tst_NamedPipe)
#include "tst_namedpipe.moc"
