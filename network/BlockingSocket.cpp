/*
 * Wraps one IPv4 TCP descriptor as a blocking socket whose sends and receives are bounded by
 * kernel time-outs set once in the constructor. A connect switches the descriptor to non-blocking
 * only for the attempt itself, polls for writability up to the connect time-out, then switches
 * back, so later calls block again under the socket time-outs. Host names go through the system
 * resolver, with a dotted address as the fallback. Calls on a socket whose creation failed return
 * false or -1 without touching the descriptor.
 */
#include "BlockingSocket.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// SO_RCVTIMEO and SO_SNDTIMEO take a timeval: 5000 ms becomes 5 s and 0 µs, 1500 ms becomes 1 s
// and 500000 µs; a zero timeval means no limit.
void setTimeout(int descriptor, int option, int milliseconds)
{
    timeval time {};
    time.tv_sec = milliseconds / 1000;
    time.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(descriptor, SOL_SOCKET, option, &time, sizeof time);
}

// Reads the flags first so that only O_NONBLOCK changes; false when either fcntl call fails.
bool setNonBlocking(int descriptor, bool on)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return false;
    return fcntl(descriptor, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

} // namespace

BlockingSocket::BlockingSocket(const Options &options)
    : m_descriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP))
    , m_connectTimeoutMs(options.connectTimeoutMs)
{
    if (m_descriptor < 0)
        return;
    setsockopt(m_descriptor, SOL_SOCKET, SO_SNDBUF, &options.sendBufferSize, sizeof options.sendBufferSize);
    setsockopt(m_descriptor, SOL_SOCKET, SO_RCVBUF, &options.receiveBufferSize, sizeof options.receiveBufferSize);
    setNonBlocking(m_descriptor, false);
    setTimeout(m_descriptor, SO_RCVTIMEO, options.receiveTimeoutMs);
    setTimeout(m_descriptor, SO_SNDTIMEO, options.sendTimeoutMs);
}

BlockingSocket::~BlockingSocket()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::optional<quint32> BlockingSocket::dottedAddress(const QByteArray &host)
{
    // inet_addr already gives network byte order, the form connectTo expects.
    const in_addr_t address = inet_addr(host.constData());
    if (address == INADDR_NONE)
        return std::nullopt;
    return quint32(address);
}

std::optional<quint32> BlockingSocket::resolve(const QByteArray &host)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    // The hints ask for AF_INET, so ai_addr is a sockaddr_in; only the first result is used, and
    // the list is freed before returning.
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) == 0 && found) {
        const quint32 address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return address;
    }
    return dottedAddress(host);
}

bool BlockingSocket::connectTo(quint32 address, quint16 port)
{
    if (m_descriptor < 0)
        return false;
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;

    // Blocking connects have no limit of their own; an unreachable host
    // would hold the thread for minutes.
    if (!setNonBlocking(m_descriptor, true))
        return false;
    bool connected = ::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0;
    // EINPROGRESS is the normal answer of a non-blocking connect, and an interrupted connect goes
    // on in the background, so both are waited out.
    if (!connected && (errno == EINPROGRESS || errno == EINTR))
        connected = waitUntilConnected();
    // Blocking mode is restored even after a failed connect, and a failure to restore it counts as
    // a failed connect.
    return setNonBlocking(m_descriptor, false) && connected;
}

bool BlockingSocket::waitUntilConnected()
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The limit counts from the first poll, so retries after signals never stretch the total:
        // with 10000 ms allowed and 3000 elapsed, poll gets 7000.
        const int remaining = int(qMax<qint64>(0, m_connectTimeoutMs - clock.elapsed()));
        pollfd entry {m_descriptor, POLLOUT, 0};
        const int ready = poll(&entry, 1, remaining);
        if (ready < 0 && errno == EINTR)
            continue;
        // 0 is the time-out; a negative value is any other poll error.
        if (ready <= 0)
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        // Writability only says the attempt ended; SO_ERROR tells whether it succeeded.
        return getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
}

bool BlockingSocket::sendAll(const char *data, qint64 length)
{
    if (m_descriptor < 0 || !data)
        return false;
    while (length > 0) {
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; a partial send
        // advances the pointer and loops, and a send blocked past SO_SNDTIMEO returns -1 and ends
        // with false.
        const ssize_t sent = ::send(m_descriptor, data, size_t(length), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= sent;
    }
    return true;
}

qint64 BlockingSocket::receive(char *buffer, qint64 maximum)
{
    if (m_descriptor < 0)
        return -1;
    for (;;) {
        // Interrupted receives are retried; a receive time-out comes back as -1 like any error.
        const ssize_t received = ::recv(m_descriptor, buffer, size_t(maximum), 0);
        if (received < 0 && errno == EINTR)
            continue;
        return received;
    }
}
