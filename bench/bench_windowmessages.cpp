// Window messages between two processes against a plain local-socket round
// trip between the same two processes, in one run:
//
//   build/bin/bench_windowmessages                 # unpinned
//   taskset -c 0 build/bin/bench_windowmessages    # both processes on one core
//
// The program starts itself again as the receiving process ("--peer"), which
// registers one window and also answers the plain socket: one connection per
// message, 48 bytes each way, like a sent message's frame and reply.

#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// This is the size of one frame in the raw round trip, sent once in each direction.
constexpr int kFrameSize = 48;

// Copies at most sun_path's size minus one bytes, so the zeroed last byte always ends the path; a
// longer path is cut short.
sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(qMin<int>(path.size(), sizeof(address.sun_path) - 1)));
    return address;
}

// Stream sockets may move fewer bytes per call, so this loops until exactly one frame has gone
// through. An error or a closed peer (n <= 0) gives false, and MSG_NOSIGNAL turns a closed peer
// into an error instead of SIGPIPE.
bool transfer(int fd, char *buffer, bool sending)
{
    int done = 0;
    while (done < kFrameSize) {
        const ssize_t n = sending ? ::send(fd, buffer + done, size_t(kFrameSize - done), MSG_NOSIGNAL)
                                  : ::recv(fd, buffer + done, size_t(kFrameSize - done), 0);
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

// Serves one connection at a time: it reads one frame, echoes it back only if the whole frame
// arrived, then closes. It stops when accept fails.
void serveRawSocket(int listening)
{
    char buffer[kFrameSize];
    for (;;) {
        const int fd = ::accept(listening, nullptr, nullptr);
        if (fd < 0)
            return;
        if (transfer(fd, buffer, false))
            transfer(fd, buffer, true);
        ::close(fd);
    }
}

int runPeer(int argc, char **argv)
{
    // Never outlive the measuring process, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication application(argc, argv);
    // The socket lives in the runtime folder that the measuring process put in the environment
    // before starting this peer.
    const QByteArray rawPath = QFile::encodeName(qEnvironmentVariable("ORB_RUNTIME_DIR") + QStringLiteral("/raw.sock"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(rawPath);
    // On failure the peer prints nothing to stdout, so the measuring process gives up after its 30
    // s wait.
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 || ::listen(listening, 64) != 0)
        return 1;
    // The raw socket is served on its own thread while the Qt event loop handles the window's
    // messages.
    std::thread(serveRawSocket, listening).detach();

    QObject owner;
    // The handler answers every message with wParam + 1 and reports it handled, which is the reply
    // SentMessageRoundTrip checks.
    NativeWindow window(&owner, [](const WindowMessage &message, qint64 *result) {
        *result = qint64(message.wParam) + 1;
        return true;
    });
    // This is the handshake: the window handle in hex, a space, then the socket path, in the order
    // main parses them.
    std::printf("%llx %s\n", static_cast<unsigned long long>(window.handle()), rawPath.constData());
    // stdout to a pipe is buffered, so without the flush the parent would not see the line until
    // much later.
    std::fflush(stdout);
    return application.exec();
}

// main fills these from the peer's handshake before any benchmark runs.
WindowHandle g_window = 0;
QByteArray g_rawPath;

// Each iteration opens a new connection and sends one frame, then reads the echo.
void RawSocketRoundTrip(benchmark::State &state)
{
    const sockaddr_un address = addressOf(g_rawPath);
    char buffer[kFrameSize] = {};
    for (auto _ : state) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
            || !transfer(fd, buffer, true) || !transfer(fd, buffer, false)) {
            state.SkipWithError("raw round trip failed");
            ::close(fd);
            break;
        }
        ::close(fd);
    }
}
BENCHMARK(RawSocketRoundTrip)->UseRealTime();

void SentMessageRoundTrip(benchmark::State &state)
{
    WindowMessage message;
    message.message = 2030;
    for (auto _ : state) {
        // wParam changes on every iteration, so a stale reply fails the check: wParam 7 must come
        // back as 8.
        message.wParam++;
        const SendResult result = NativeWindows::send(g_window, message, 5000);
        if (!result.delivered() || result.result != qint64(message.wParam) + 1) {
            state.SkipWithError("send failed");
            break;
        }
    }
}
BENCHMARK(SentMessageRoundTrip)->UseRealTime();

void CopyDataRoundTrip(benchmark::State &state)
{
    // Only delivery is checked for the copy-data message, not a result.
    const WindowMessage message = WindowMessage::copyData(0, QByteArray("OpenApp|channel=start;page=home", 33));
    for (auto _ : state) {
        if (!NativeWindows::send(g_window, message, 5000).delivered()) {
            state.SkipWithError("copy-data failed");
            break;
        }
    }
}
BENCHMARK(CopyDataRoundTrip)->UseRealTime();

void PostedMessages(benchmark::State &state)
{
    WindowMessage message;
    message.message = 2045;
    for (auto _ : state) {
        if (!NativeWindows::post(g_window, message)) {
            state.SkipWithError("post failed");
            break;
        }
    }
    // Posts share the connection with this send, so its answer comes only
    // after the receiver has handled every post: the rate counts handled
    // messages, not merely written ones.
    NativeWindows::send(g_window, message, 30000);
    // Counting every iteration as an item turns the time into a rate of handled messages.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PostedMessages)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The same binary serves as the peer when started with --peer.
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0)
        return runPeer(argc, argv);

    QCoreApplication application(argc, argv);
    QTemporaryDir runtime;
    // This must be set before the peer starts, because the peer reads the socket folder from its
    // inherited environment.
    qputenv("ORB_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QProcess peer;
    // The peer's stderr shows here, while its stdout is kept for the handshake line.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peer")});
    if (!peer.waitForReadyRead(30000))
        return 1;
    const QList<QByteArray> ready = peer.readLine().trimmed().split(' ');
    // A missing field leaves the handle at 0 or the path empty, and the benchmarks then fail on
    // their first iteration.
    g_window = ready.value(0).toULongLong(nullptr, 16);
    g_rawPath = ready.value(1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The peer's event loop never returns on its own, so it is killed here.
    peer.kill();
    peer.waitForFinished();
    return 0;
}
