/*
 * Starts a peer process with one window and finds the Unix socket path of that window's server
 * through NativeWindows::list. It then attacks the server over raw sockets with many idle
 * connections, half-sent frames and a deleted socket file. After each attack, answers sends a
 * message through NativeWindows::send to prove the server is still reachable. Figures read from
 * /proc check the peer's descriptors and peak memory. Scope guards close the connections a test
 * opens, and cleanup ends the peer, so each test starts with a new one.
 */
#include "PeerProcess.h"

#include "platform/NativeWindows.h"
#include "platform/UnixSocket.h"
#include "platform/WindowFrame.h"
#include "platform/WindowServer.h"

#include <QDir>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Returns a connected descriptor, or -1 when the path does not make an address or connect fails.
int connectTo(const QString &path)
{
    sockaddr_un address {};
    if (!UnixSocket::address(path, &address))
        return -1;
    const int fd = UnixSocket::create();
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeAll(std::vector<int> &fds)
{
    for (int fd : fds)
        ::close(fd);
    fds.clear();
}

// Whether the other end closed the connection within the time-out.
bool closedByPeer(int fd, int timeoutMs)
{
    // Readable within the time-out means data or end of stream. A recv result of 0 (end of stream)
    // or below 0 (error) counts as closed; an arriving byte counts as open.
    pollfd entry {fd, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// A figure of /proc/<pid>/status, in KiB.
qint64 statusFigure(qint64 pid, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmHWM:  12345 kB" yields 12345. The result is -1 when the file or the
        // field is missing.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int openDescriptors(qint64 pid)
{
    // Each entry of /proc/<pid>/fd is one open descriptor of that process.
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size();
}

} // namespace

// The window server of another process under hostile peers: it must stay
// up, stay reachable and keep its memory within bounds.
class tst_WindowServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void survivesAThousandIdleConnections();
    void unfinishedFrameIsDroppedInTime();
    void unfinishedFramesAreBoundedInMemory();
    void socketIsMadeAnewWhenDeleted();

private:
    bool answers();

    QTemporaryDir m_runtime;
    std::unique_ptr<PeerProcess> m_peer;
    WindowHandle m_window = 0;
    QString m_socketPath;
};

void tst_WindowServer::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Set once before any peer starts, so the run's windows and sockets live in this temporary
    // folder.
    qputenv("ORB_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

void tst_WindowServer::init()
{
    m_peer = std::make_unique<PeerProcess>(QStringList{QStringLiteral("--windows"), QStringLiteral("1")});
    QVERIFY(m_peer->waitReady());
    // The peer was asked for one window, so the first handle is its only one.
    m_window = m_peer->windows().first();
    for (const WindowEntry &entry : NativeWindows::list()) {
        if (entry.handle == m_window)
            m_socketPath = entry.socketPath;
    }
    QVERIFY(!m_socketPath.isEmpty());
}

void tst_WindowServer::cleanup()
{
    m_peer.reset();
}

bool tst_WindowServer::answers()
{
    // Sends a default message with a 10-second limit; anything but Delivered counts as no answer.
    return NativeWindows::send(m_window, WindowMessage(), 10000).status == SendResult::Delivered;
}

void tst_WindowServer::survivesAThousandIdleConnections()
{
    // The peer at the usual limit of descriptors; the test itself above it.
    rlimit limit {};
    // Reads the peer's current limits; only the hard limit is used afterwards.
    QCOMPARE(::prlimit(pid_t(m_peer->pid()), RLIMIT_NOFILE, nullptr, &limit), 0);
    constexpr rlim_t kPeerLimit = 1024;
    constexpr int kConnections = 1100;
    // The test holds 1100 connections of its own plus other descriptors, so it needs room for
    // about twice that.
    if (limit.rlim_max < 2 * kConnections)
        QSKIP("the hard limit of descriptors is too low for this test");
    const rlimit peerLimit {kPeerLimit, limit.rlim_max};
    // The peer's soft limit drops to 1024, below the 1100 connections it will be offered, while
    // its hard limit stays.
    QCOMPARE(::prlimit(pid_t(m_peer->pid()), RLIMIT_NOFILE, &peerLimit, nullptr), 0);
    const rlimit ownLimit {limit.rlim_max, limit.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &ownLimit), 0);

    std::vector<int> idle;
    const auto closeIdle = qScopeGuard([&] { closeAll(idle); });
    for (int i = 0; i < kConnections; ++i) {
        idle.push_back(connectTo(m_socketPath));
        QVERIFY(idle.back() >= 0);
    }
    // Behind all of them in the queue: served only if the server is still up.
    QVERIFY(answers());
    QVERIFY(QFile::exists(m_socketPath));
    // Staying below MaxConnections plus a margin of 64 shows the server caps the connections it
    // keeps open rather than holding one descriptor per client.
    QVERIFY(openDescriptors(m_peer->pid()) < WindowServer::MaxConnections + 64);
}

void tst_WindowServer::unfinishedFrameIsDroppedInTime()
{
    WindowFrame frame;
    frame.kind = WindowFrame::Kind::Send;
    frame.target = m_window;
    // Thirty bytes of a Send frame: enough to start a frame but not to finish it.
    const QByteArray half = frame.encode().left(30);

    std::vector<int> connections {connectTo(m_socketPath), connectTo(m_socketPath)};
    const auto closeConnections = qScopeGuard([&] { closeAll(connections); });
    const int stalled = connections[0];
    const int idle = connections[1];
    QVERIFY(stalled >= 0 && idle >= 0);
    QCOMPARE(::send(stalled, half.constData(), size_t(half.size()), MSG_NOSIGNAL), ssize_t(half.size()));
    // The stalled connection must be closed well within ten frame time-outs.
    QVERIFY(closedByPeer(stalled, 10 * WindowServer::FrameTimeoutMs));
    // A connection with nothing under way is no threat and stays.
    QVERIFY(!closedByPeer(idle, 0));
    QVERIFY(answers());
}

void tst_WindowServer::unfinishedFramesAreBoundedInMemory()
{
    // Each claims the largest frame and sends all of it but its last byte.
    constexpr int kConnections = 32;
    WindowFrame frame;
    frame.kind = WindowFrame::Kind::Post;
    frame.target = m_window;
    frame.message.message = 1;
    // The data is as large as a frame allows. Chopping the last byte keeps every frame unfinished,
    // so the receiver never completes one.
    frame.message.data = QByteArray(WindowFrame::MaxDataSize, 'x');
    const QByteArray bytes = frame.encode().chopped(1);
    // Frees the large buffer once its bytes are encoded.
    frame.message.data.clear();

    std::vector<int> connections;
    const auto closeConnections = qScopeGuard([&] { closeAll(connections); });
    // Bytes written per connection, or -1 once the receiver closed it.
    std::vector<qint64> sent(kConnections, 0);
    for (int i = 0; i < kConnections; ++i) {
        connections.push_back(connectTo(m_socketPath));
        QVERIFY(connections.back() >= 0);
    }
    // Written side by side, as fast as the receiver takes them, until each
    // is written or dropped.
    const QDeadlineTimer deadline(60000);
    for (bool pending = true; pending && !deadline.hasExpired();) {
        pending = false;
        std::vector<pollfd> waiting;
        for (int i = 0; i < kConnections; ++i) {
            // Skips connections already dropped or fully written.
            if (sent[size_t(i)] < 0 || sent[size_t(i)] == bytes.size())
                continue;
            const ssize_t written = ::send(connections[size_t(i)], bytes.constData() + sent[size_t(i)],
                                           size_t(bytes.size() - sent[size_t(i)]), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0)
                sent[size_t(i)] += written;
            else if (written < 0 && errno != EAGAIN)
                sent[size_t(i)] = -1; // dropped by the receiver
            if (sent[size_t(i)] >= 0 && sent[size_t(i)] < bytes.size()) {
                pending = true;
                waiting.push_back({connections[size_t(i)], POLLOUT, 0});
            }
        }
        // Waits up to 100 ms for any unfinished connection to accept more before the next pass.
        if (pending)
            ::poll(waiting.data(), nfds_t(waiting.size()), 100);
    }
    // Every connection must have been written in full or dropped within a minute.
    QVERIFY(!deadline.hasExpired());
    QVERIFY(answers());
    // The frames together are 512 MiB; the receiver keeps a small part.
    const qint64 peakKiB = statusFigure(m_peer->pid(), "VmHWM");
    QVERIFY(peakKiB > 0);
    qInfo("peak of the receiver: %lld MiB", peakKiB / 1024);
    // 300 MiB is 300 × 1024 KiB, well under the 512 MiB sent.
    QVERIFY2(peakKiB < 300 * 1024, qPrintable(QStringLiteral("peak %1 MiB").arg(peakKiB / 1024)));
}

void tst_WindowServer::socketIsMadeAnewWhenDeleted()
{
    QVERIFY(QFile::remove(m_socketPath));
    // The server must notice the missing file and bind again within ten of its check periods.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_socketPath), 10 * WindowServer::SocketCheckMs);

    // A new connection, not one kept from before, gets its answer.
    QLocalSocket fresh;
    fresh.connectToServer(m_socketPath);
    QVERIFY(fresh.waitForConnected(5000));
    WindowFrame request;
    request.kind = WindowFrame::Kind::Send;
    request.target = m_window;
    fresh.write(request.encode());
    QByteArray received;
    WindowFrame reply;
    // Reads until take reports a whole frame or a read times out.
    while (WindowFrame::take(&received, &reply) == WindowFrame::Parse::Incomplete) {
        QVERIFY(fresh.waitForReadyRead(5000));
        received += fresh.readAll();
    }
    QCOMPARE(reply.kind, WindowFrame::Kind::Reply);
    // The reply must say the message was delivered.
    QCOMPARE(reply.detail, quint8(WindowFrame::Status::Delivered));
}

QTEST_GUILESS_MAIN(tst_WindowServer)
#include "tst_windowserver.moc"
