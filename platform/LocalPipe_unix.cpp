/*
 * Implements named pipes as Unix stream sockets under the runtime folder. A server holds an flock
 * on "<socket>.lock" beside its socket, so a second process cannot serve the same name, and
 * close() removes both files. Each accepted client is checked for the same user and made
 * non-blocking. Reads and writes try first and poll only when the socket would block, all against
 * one deadline per call. A LocalPipe is either a listening end with at most one current client, or
 * a connected end from connectTo() or takeClient().
 */
#include "LocalPipe.h"

#include "PeerCredentials.h"
#include "PlatformLog.h"
#include "RuntimeDirectory.h"
#include "UnixSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Waits for fd to become ready for the given events; false on time-out or error.
bool waitReady(int fd, short events, int timeoutMs)
{
    pollfd entry {fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        // Resetting to -1 lets the close paths call this repeatedly without closing a descriptor
        // number that has been reused.
        fd = -1;
    }
}

} // namespace

LocalPipe::~LocalPipe()
{
    close();
}

QString LocalPipe::socketPath(const QString &pipeName)
{
    QString name = pipeName;
    // Backslashes count as slashes and the prefix matches in any case, so both spellings of a name
    // give one path.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QLatin1String prefix("//./pipe/");
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // The name comes from other processes (a listener's guid): it must
        // not climb out of the pipe folder.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    }
    QString error;
    // Every part but the last becomes a subfolder of "pipe", created when missing:
    // "ORBListener/{guid}" gives the socket "{guid}" in pipe/ORBListener.
    const QString folder = RuntimeDirectory::ensure(
        (QStringList{QStringLiteral("pipe")} + parts.mid(0, parts.size() - 1)).join(QLatin1Char('/')), &error);
    if (folder.isEmpty()) {
        qCWarning(lcPlatform).noquote() << "no folder for pipe" << pipeName << ":" << error;
        return QString();
    }
    return folder + QLatin1Char('/') + parts.last();
}

bool LocalPipe::listen(const QString &pipeName)
{
    close();
    const QString path = socketPath(pipeName);
    if (path.isEmpty()) {
        qCWarning(lcPlatform) << "not a usable pipe name:" << pipeName;
        return false;
    }
    const QByteArray lockFile = QFile::encodeName(path + QStringLiteral(".lock"));
    // The lock, not the socket file, decides who serves: a server that died leaves its lock free,
    // so this process can take the name over.
    m_lockFd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Another process serves this name.
        closeFd(m_lockFd);
        return false;
    }
    // Set before listenAt, so that close() on its failure still removes both files.
    m_socketPath = path;
    m_listenFd = UnixSocket::listenAt(path);
    if (m_listenFd < 0) {
        qCWarning(lcPlatform) << "cannot serve pipe" << pipeName;
        close();
        return false;
    }
    return true;
}

LocalPipe::WaitResult LocalPipe::waitForClient(int timeoutMs)
{
    // A server end keeps at most one current client, so the previous one is dropped first.
    disconnectClient();
    if (m_listenFd < 0)
        return WaitResult::Failed;
    const QDeadlineTimer deadline(timeoutMs);
    // remainingTime() is 0 once the deadline has passed, which makes poll only check. For a
    // negative timeout it is -1, which poll takes as no limit.
    while (waitReady(m_listenFd, POLLIN, int(deadline.remainingTime()))) {
        // An accept that yields no client sends the loop back to polling until the deadline.
        m_connectionFd = acceptSameUser();
        if (m_connectionFd >= 0)
            return WaitResult::Connected;
    }
    return WaitResult::TimedOut;
}

std::unique_ptr<LocalPipe> LocalPipe::takeClient()
{
    if (m_listenFd < 0)
        return nullptr;
    const int fd = acceptSameUser();
    if (fd < 0)
        return nullptr;
    auto client = std::make_unique<LocalPipe>();
    client->m_connectionFd = fd;
    return client;
}

int LocalPipe::acceptSameUser()
{
    for (;;) {
        // EINTR and ECONNABORTED (a client that gave up while queued) are retried. The accepted
        // socket is non-blocking and close-on-exec.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return -1;
        }
        // A client of another user is closed and accept is tried again.
        if (PeerCredentials::isSameUser(fd))
            return fd;
        qCWarning(lcPlatform) << "pipe: refused a client of another user";
        ::close(fd);
    }
}

LocalPipe::ConnectResult LocalPipe::connectTo(const QString &pipeName, int waitMs)
{
    close();
    sockaddr_un address {};
    // A name that gives no socket address counts as nobody serving it.
    if (!UnixSocket::address(socketPath(pipeName), &address))
        return ConnectResult::Absent;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // A failed connect leaves the socket unusable, so each attempt starts with a new one.
        m_connectionFd = UnixSocket::create();
        if (m_connectionFd < 0)
            return ConnectResult::Absent;
        if (::connect(m_connectionFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return ConnectResult::Connected;
        const int error = errno;
        closeFd(m_connectionFd);
        // EAGAIN: the server exists but its queue is full (it is busy, or
        // stopped and not accepting), as a busy pipe instance; everything
        // else means nobody serves the name.
        if (error != EAGAIN && error != EINTR)
            return ConnectResult::Absent;
        if (deadline.hasExpired())
            return ConnectResult::Busy;
        // Retries every millisecond until waitMs has passed, then reports Busy.
        QThread::usleep(1000);
    }
}

bool LocalPipe::write(const char *data, qint64 size, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (size > 0 && m_connectionFd >= 0) {
        // Try first and wait only when the peer's buffer is full: most
        // messages go out without a single wait.
        const ssize_t written = ::send(m_connectionFd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            data += written;
            size -= written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno != EAGAIN) {
            return false;
        } else if (!waitReady(m_connectionFd, POLLOUT, int(deadline.remainingTime()))) {
            return false;
        }
    }
    // Without a connection, only an empty write succeeds.
    return size == 0;
}

bool LocalPipe::read(char *data, qint64 size, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (size > 0 && m_connectionFd >= 0) {
        const ssize_t received = ::recv(m_connectionFd, data, size_t(size), MSG_DONTWAIT);
        if (received > 0) {
            data += received;
            size -= received;
        } else if (received == 0) {
            return false; // the peer closed
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN || !waitReady(m_connectionFd, POLLIN, int(deadline.remainingTime()))) {
            return false;
        }
    }
    return size == 0;
}

qint64 LocalPipe::readAvailable(char *data, qint64 size)
{
    for (;;) {
        const ssize_t received = ::recv(m_connectionFd, data, size_t(size), MSG_DONTWAIT);
        if (received > 0)
            return received;
        if (received < 0 && errno == EINTR)
            continue;
        // EAGAIN and EWOULDBLOCK mean nothing has arrived yet. A received 0 means the peer closed
        // and becomes -1.
        return received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

void LocalPipe::disconnectClient()
{
    closeFd(m_connectionFd);
}

void LocalPipe::close()
{
    disconnectClient();
    closeFd(m_listenFd);
    // Only a server end holds m_lockFd. Both files are unlinked before the lock is released, so a
    // new server, which can take the name only after that, never loses its socket to this one.
    if (m_lockFd >= 0) {
        ::unlink(QFile::encodeName(m_socketPath).constData());
        ::unlink(QFile::encodeName(m_socketPath + QStringLiteral(".lock")).constData());
        m_socketPath.clear();
        closeFd(m_lockFd);
    }
}
