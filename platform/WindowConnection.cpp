/*
 * Opens, writes to and reads from one connected local stream socket, every step bounded by the
 * caller's QDeadlineTimer. open connects with the send time-out set from the deadline. write and
 * read then use non-blocking calls and, when the socket would block, poll for it with whatever
 * time is left. Bytes received beyond one frame stay in m_buffer for the next read.
 */
#include "WindowConnection.h"

#include "UnixSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 µs.
timeval toTimeval(qint64 milliseconds)
{
    timeval value {};
    value.tv_sec = milliseconds / 1000;
    value.tv_usec = (milliseconds % 1000) * 1000;
    return value;
}

} // namespace

WindowConnection::WindowConnection(int fd, const QString &socketPath) : m_fd(fd), m_socketPath(socketPath) {}

WindowConnection::~WindowConnection()
{
    ::close(m_fd);
}

std::unique_ptr<WindowConnection> WindowConnection::open(const QString &socketPath, QDeadlineTimer deadline)
{
    sockaddr_un address {};
    if (!UnixSocket::address(socketPath, &address))
        return nullptr;

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // A blocking connect on a local socket waits only while the receiver's
    // queue of unaccepted connections is full; the send time-out bounds it.
    const timeval limit = toTimeval(qMax<qint64>(1, deadline.remainingTime()));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // connect is tried again whenever a signal interrupts it before it finishes.
    int connected = -1;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    // Any other failure, a time-out included, closes the descriptor here, as no object exists yet
    // to own it.
    if (connected != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<WindowConnection>(new WindowConnection(fd, socketPath));
}

bool WindowConnection::wait(short events, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd entry {m_fd, events, 0};
        // The wait is worked out from the deadline on each pass, so a retry after EINTR never
        // extends it, and an expired deadline polls once without waiting. A ready result also
        // covers error and hang-up conditions, which the following send or recv then reports.
        const int ready = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

WindowConnection::Result WindowConnection::write(const QByteArray &bytes, QDeadlineTimer deadline)
{
    // Cleared first, so peerWasGone describes only this write.
    m_peerWasGone = false;
    qint64 written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE rather than a signal, and MSG_DONTWAIT keeps
        // a full socket from blocking past the deadline.
        const ssize_t sent = ::send(m_fd, bytes.constData() + written, size_t(bytes.size() - written),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            written += sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait(POLLOUT, deadline))
                return Result::TimedOut;
            continue;
        }
        // The peer counts as gone only if nothing of this frame went out; once part of it has been
        // written, the failure carries no such mark.
        m_peerWasGone = written == 0 && (errno == EPIPE || errno == ECONNRESET);
        return Result::Failed;
    }
    return Result::Done;
}

WindowConnection::Result WindowConnection::read(WindowFrame *frame, QDeadlineTimer deadline)
{
    for (;;) {
        // Frames already buffered are taken before anything is received, as an earlier recv may
        // have brought in more than one frame.
        switch (WindowFrame::take(&m_buffer, frame)) {
        case WindowFrame::Parse::Complete:
            return Result::Done;
        case WindowFrame::Parse::Malformed:
            return Result::Failed;
        case WindowFrame::Parse::Incomplete:
            break;
        }
        char chunk[4096];
        const ssize_t received = ::recv(m_fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (received > 0) {
            m_buffer.append(chunk, int(received));
            continue;
        }
        // Zero bytes means the peer closed the connection before a whole frame arrived.
        if (received == 0)
            return Result::Failed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Result::Failed;
        // The call waits only when nothing is readable, and then only for the time left on the
        // deadline.
        if (!wait(POLLIN, deadline))
            return Result::TimedOut;
    }
}
