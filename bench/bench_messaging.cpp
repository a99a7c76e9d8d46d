// Publisher -> message centre -> out-of-process listener, against a plain
// relay of three processes over Unix-domain sockets doing the same hops
// (publisher -> hub with a reply -> listener, one connection per hop).
//
//   build/bin/bench_messaging [MESSAGES]          (default 5000)
//   taskset -c 0 build/bin/bench_messaging        pinned to one core
//
// Two runs of each: a burst, as fast as the publisher can go, for messages per
// second; and a paced run (one message every 200 us, well below what either
// can carry) for the median and 99th-percentile latency from publishing to
// arrival in the listener's process, without queueing behind earlier messages.
#include "messaging/ORBMessageCenter.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// The message ID that the listener registers for and the publisher sends; both run from this
// binary.
constexpr ORBMessageID kBenchMessage = 900;

// CLOCK_MONOTONIC in nanoseconds. Every process on the machine reads the same clock, so a stamp
// taken in the publisher can be subtracted in the listener's process.
qint64 nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Burst rate in messages per second, and paced latencies in microseconds.
struct Summary
{
    double messagesPerSecond = 0;
    double medianUs = 0;
    double p99Us = 0;
};

// The listener side of both runs: collects one latency per message and prints
// "rate median p99" once all have arrived.
class LatencyLog
{
public:
    explicit LatencyLog(int expected) : m_expected(expected) { m_latencies.reserve(size_t(expected)); }

    // Returns true on the last expected message. The first send stamp marks the start of the rate
    // window.
    bool add(qint64 sentNs)
    {
        const qint64 now = nowNs();
        if (m_latencies.empty())
            m_firstSent = sentNs;
        m_latencies.push_back(now - sentNs);
        m_last = now;
        return int(m_latencies.size()) == m_expected;
    }

    // The rate spans the first send to the last arrival, so 5000 messages over 0.5 s give 10000
    // msg/s. For 5000 latencies the median is element 2500 and the 99th percentile element 4950 of
    // the sorted list.
    void print()
    {
        std::sort(m_latencies.begin(), m_latencies.end());
        const double seconds = double(m_last - m_firstSent) / 1e9;
        std::printf("%f %f %f\n", double(m_latencies.size()) / seconds, m_latencies[m_latencies.size() / 2] / 1e3,
                    m_latencies[m_latencies.size() * 99 / 100] / 1e3);
        std::fflush(stdout);
    }

private:
    int m_expected;
    std::vector<qint64> m_latencies;
    qint64 m_firstSent = 0;
    qint64 m_last = 0;
};

// --- the plain relay ---------------------------------------------------------

int listenOn(const QByteArray &path)
{
    // Any stale socket file is unlinked before binding, because both relay runs reuse the same
    // socket paths in the same folder.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0)
        return -1;
    return fd;
}

int connectTo(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    // Retries every 200 us until the peer listens, and never gives up. A fresh socket is made for
    // each attempt.
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        QThread::usleep(200);
    }
}

// Loops over short reads, and gives false on end of stream or error.
bool readAll(int fd, void *data, size_t size)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

int relayHub(const QByteArray &hubPath, const QByteArray &listenerPath, int count)
{
    const int server = listenOn(hubPath);
    for (int i = 0; i < count; ++i) {
        // One connection per message on each hop. The stamp is read, the one-byte reply sent, then
        // the stamp forwarded on a new connection to the listener.
        const int client = ::accept(server, nullptr, nullptr);
        qint64 stamp = 0;
        readAll(client, &stamp, sizeof stamp);
        const char reply = 1;
        [[maybe_unused]] ssize_t written = ::write(client, &reply, 1);
        ::close(client);
        const int listener = connectTo(listenerPath);
        written = ::write(listener, &stamp, sizeof stamp);
        ::close(listener);
    }
    return 0;
}

int relayListener(const QByteArray &listenerPath, int count)
{
    const int server = listenOn(listenerPath);
    // Printed only after the socket is listening, so the driver's wait for "ready" also means
    // connections will be accepted.
    std::printf("ready\n");
    std::fflush(stdout);
    LatencyLog log(count);
    for (int i = 0; i < count; ++i) {
        const int client = ::accept(server, nullptr, nullptr);
        qint64 stamp = 0;
        readAll(client, &stamp, sizeof stamp);
        ::close(client);
        log.add(stamp);
    }
    log.print();
    return 0;
}

// Pause before each paced message, long enough that a message does not queue behind the one
// before.
constexpr int kPaceUs = 200;

void pace(bool paced)
{
    if (paced)
        QThread::usleep(kPaceUs);
}

void relayPublish(const QByteArray &hubPath, int count, bool paced)
{
    for (int i = 0; i < count; ++i) {
        pace(paced);
        const int fd = connectTo(hubPath);
        // The stamp is taken after the connection is set up, so the first hop's connect is outside
        // the latency while the hub's connect to the listener is inside it.
        const qint64 stamp = nowNs();
        [[maybe_unused]] const ssize_t written = ::write(fd, &stamp, sizeof stamp);
        // Waiting for the reply keeps at most one message in flight from this publisher.
        char reply = 0;
        readAll(fd, &reply, 1);
        ::close(fd);
    }
}

// --- the message centre ------------------------------------------------------

int centreHub()
{
    ORBMessageCenter center;
    std::printf("ready\n");
    std::fflush(stdout);
    // Runs until the driver kills it; nothing here makes it quit.
    return QApplication::exec();
}

int centreListener(int count)
{
    ORBSignalSlotMessageListener listener;
    listener.addMessageID(kBenchMessage);
    LatencyLog log(count);
    // The body is the send stamp in decimal. The process quits after printing once the last
    // message arrives.
    QObject::connect(&listener, &ORBSignalSlotMessageListener::sigSendMessage, [&log](ORBMessageID, QString body) {
        if (log.add(body.toLongLong())) {
            log.print();
            QCoreApplication::quit();
        }
    });
    if (!ORBMessageClient::registerListener(&listener))
        return 1;
    // Printed only once registration has succeeded, so no message can be published before the
    // listener is reached.
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void centrePublish(int count, bool paced)
{
    for (int i = 0; i < count; ++i) {
        pace(paced);
        ORBMessageClient::sendMessage(kBenchMessage, QString::number(nowNs()));
    }
}

// --- the driver ----------------------------------------------------------------

QProcess *startSelf(const QStringList &arguments)
{
    // Runs this same binary in a child role, with stderr forwarded. It waits up to 30 s for the
    // child's "ready" line and discards it, so the child's stdout then holds only its result line.
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), arguments);
    process->waitForReadyRead(30000);
    process->readLine(); // "ready"
    return process;
}

Summary finish(QProcess *listener)
{
    // Allows up to 300 s, then parses the "rate median p99" line the listener printed.
    listener->waitForFinished(300000);
    Summary summary;
    QTextStream(listener->readAll()) >> summary.messagesPerSecond >> summary.medianUs >> summary.p99Us;
    return summary;
}

Summary runRelay(const QTemporaryDir &dir, int count, bool paced)
{
    const QString hubSocket = dir.filePath(QStringLiteral("relay-hub"));
    const QString listenerSocket = dir.filePath(QStringLiteral("relay-listener"));
    // The listener starts first; the hub's connectTo would retry until it listened anyway.
    QProcess *listener = startSelf({QStringLiteral("relay-listener"), listenerSocket, QString::number(count)});
    QProcess *hub = startSelf({QStringLiteral("relay-hub"), hubSocket, listenerSocket, QString::number(count)});
    relayPublish(hubSocket.toUtf8(), count, paced);
    const Summary summary = finish(listener);
    hub->waitForFinished();
    delete hub;
    delete listener;
    return summary;
}

Summary runCentre(int count, bool paced)
{
    QProcess *hub = startSelf({QStringLiteral("centre-hub")});
    QProcess *listener = startSelf({QStringLiteral("centre-listener"), QString::number(count)});
    centrePublish(count, paced);
    const Summary summary = finish(listener);
    // The centre hub never exits on its own, so it is killed once the listener has reported.
    hub->kill();
    hub->waitForFinished();
    delete hub;
    delete listener;
    return summary;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets QApplication start with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    // Child roles take their arguments by position, as startSelf passes them.
    if (mode == QLatin1String("relay-hub"))
        return relayHub(args.at(1).toUtf8(), args.at(2).toUtf8(), args.at(3).toInt());
    if (mode == QLatin1String("relay-listener"))
        return relayListener(args.at(1).toUtf8(), args.at(2).toInt());
    if (mode == QLatin1String("centre-hub"))
        return centreHub();
    if (mode == QLatin1String("centre-listener"))
        return centreListener(args.at(1).toInt());

    const int count = args.isEmpty() ? 5000 : args.first().toInt();
    QTemporaryDir dir;
    // Set before any child starts, so every child process inherits these values, which point into
    // the temporary folder.
    qputenv("ORB_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));

    // Burst runs feed only the rate columns and paced runs only the latency columns.
    const Summary relayBurst = runRelay(dir, count, false);
    const Summary relayPaced = runRelay(dir, count, true);
    const Summary centreBurst = runCentre(count, false);
    const Summary centrePaced = runCentre(count, true);

    std::printf("%d messages, publisher -> hub (with reply) -> listener\n", count);
    std::printf("%-16s %10s   %s\n", "", "burst", "paced latency");
    std::printf("%-16s %6.0f msg/s   median %6.1f us   p99 %7.1f us\n", "plain relay", relayBurst.messagesPerSecond,
                relayPaced.medianUs, relayPaced.p99Us);
    std::printf("%-16s %6.0f msg/s   median %6.1f us   p99 %7.1f us\n", "message centre",
                centreBurst.messagesPerSecond, centrePaced.medianUs, centrePaced.p99Us);
    // A rate ratio is a time-per-message ratio: a relay at 20000 msg/s against a centre at 5000
    // msg/s prints 4.00x.
    std::printf("centre / relay: %.2fx time per message in a burst, %.2fx median latency\n",
                relayBurst.messagesPerSecond / centreBurst.messagesPerSecond, centrePaced.medianUs / relayPaced.medianUs);
    return 0;
}
