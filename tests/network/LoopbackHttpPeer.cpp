/*
 * Serves HTTP from a background thread over raw POSIX sockets: the constructor binds a
 * kernel-chosen loopback port and starts serve(), which hands each accepted connection to
 * answer(). answer() reads the request, publishes it under m_mutex for request(), then sends the
 * stored Reply. Every blocking poll also watches the stop pipe, so the single byte the destructor
 * writes unblocks the thread for join.
 */
#include "LoopbackHttpPeer.h"

#include <QDeadlineTimer>
#include <QStringBuilder>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int RequestTimeoutMs = 10000;

qint64 declaredLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            return line.mid(int(qstrlen("content-length:"))).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

LoopbackHttpPeer::LoopbackHttpPeer()
{
    // If the pipe fails, m_listener stays -1 and isListening() reports false.
    if (pipe(m_stopPipe) != 0)
        return;
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the zeroed address lets the kernel pick a port, which getsockname reads back.
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(m_listener, 8) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

LoopbackHttpPeer::~LoopbackHttpPeer()
{
    if (m_stopPipe[1] >= 0)
        (void)::write(m_stopPipe[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    for (int descriptor : {m_listener, m_stopPipe[0], m_stopPipe[1]}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

void LoopbackHttpPeer::setReply(const Reply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_reply = reply;
    // Clearing the old request makes the next request() wait for a new one.
    m_request.clear();
    m_hasRequest = false;
}

QByteArray LoopbackHttpPeer::request(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(timeoutMs);
    // Ends when a request arrives or on timeout; after a timeout the last request comes back,
    // which may be empty.
    while (!m_hasRequest && m_requestArrived.wait(&m_mutex, deadline)) {
    }
    return m_request;
}

qint64 LoopbackHttpPeer::bytesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesSent;
}

QByteArray LoopbackHttpPeer::response(const QByteArray &statusLine, const QByteArray &headers, const QByteArray &body)
{
    // Each header must already end in CRLF; the extra CRLF closes the header block.
    return statusLine + "\r\n" + headers + "\r\n" + body;
}

bool LoopbackHttpPeer::waitReadable(int descriptor, int timeoutMs) const
{
    pollfd entries[2] = {{descriptor, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    // A stop byte counts as not readable; any event on the descriptor, hang-up included, counts as
    // readable so that recv reports it.
    return poll(entries, 2, timeoutMs) > 0 && !(entries[1].revents & POLLIN) && entries[0].revents;
}

bool LoopbackHttpPeer::sendAll(int connection, const QByteArray &bytes) const
{
    qint64 offset = 0;
    while (offset < bytes.size()) {
        pollfd entries[2] = {{connection, POLLOUT, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (poll(entries, 2, -1) <= 0 || (entries[1].revents & POLLIN))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        const ssize_t sent = ::send(connection, bytes.constData() + offset, size_t(bytes.size() - offset),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EAGAIN)
            continue;
        if (sent <= 0)
            return false;
        offset += sent;
    }
    return true;
}

void LoopbackHttpPeer::serve()
{
    while (waitReadable(m_listener, -1)) {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

bool LoopbackHttpPeer::readRequest(int connection, QByteArray *request)
{
    char buffer[65536];
    for (;;) {
        const int headEnd = request->indexOf("\r\n\r\n");
        // The head is cut after the last header's CRLF; e.g. a blank line at offset 100 and a
        // Content-Length of 5 need 109 bytes.
        if (headEnd >= 0 && request->size() >= headEnd + 4 + declaredLength(request->left(headEnd + 2)))
            return true;
        if (!waitReadable(connection, RequestTimeoutMs))
            return false;
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        // End of stream or a receive error counts as complete if data arrived, and as a failure
        // otherwise.
        if (received <= 0)
            return !request->isEmpty();
        request->append(buffer, int(received));
    }
}

void LoopbackHttpPeer::answer(int connection)
{
    QByteArray request;
    const bool complete = readRequest(connection, &request);
    Reply reply;
    {
        QMutexLocker lock(&m_mutex);
        m_request = request;
        m_hasRequest = true;
        m_bytesSent = 0;
        // Copied under the lock, so a setReply during sending cannot change this answer.
        reply = m_reply;
        m_requestArrived.wakeAll();
    }
    // Incomplete requests are still recorded, but they get no reply and the connection is closed.
    if (!complete)
        return;

    for (int index = 0; index < reply.pieces.size(); ++index) {
        if (index > 0)
            QThread::msleep(ulong(reply.pauseMs));
        if (!sendAll(connection, reply.pieces.at(index)))
            return;
    }
    if (reply.endless) {
        const QByteArray filler(65536, 'x');
        while (sendAll(connection, filler)) {
            QMutexLocker lock(&m_mutex);
            m_bytesSent += filler.size();
        }
    } else if (reply.holdOpen) {
        char buffer[4096];
        while (waitReadable(connection, -1) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
    }
}
