#include "LocalPipe.h"

#include "PlatformLog.h"
#include "RuntimeDirectory.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool toAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || size_t(native.size()) >= sizeof(address->sun_path))
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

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
    sockaddr_un address {};
    if (!toAddress(path, &address)) {
        qCWarning(lcPlatform) << "not a usable pipe name:" << pipeName;
        return false;
    }
    const QByteArray lockFile = QFile::encodeName(path + QStringLiteral(".lock"));
    m_lockFd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Another process serves this name.
        closeFd(m_lockFd);
        return false;
    }
    m_socketPath = path;
    ::unlink(address.sun_path);
    m_listenFd = newSocket();
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, SOMAXCONN) != 0) {
        close();
        return false;
    }
    return true;
}

LocalPipe::WaitResult LocalPipe::waitForClient(int timeoutMs)
{
    disconnectClient();
    if (m_listenFd < 0)
        return WaitResult::Failed;
    if (!waitReady(m_listenFd, POLLIN, timeoutMs))
        return WaitResult::TimedOut;
    m_connectionFd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    return m_connectionFd >= 0 ? WaitResult::Connected : WaitResult::TimedOut;
}

bool LocalPipe::connectTo(const QString &pipeName, int waitMs)
{
    close();
    sockaddr_un address {};
    if (!toAddress(socketPath(pipeName), &address))
        return false;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        m_connectionFd = newSocket();
        if (m_connectionFd < 0)
            return false;
        if (::connect(m_connectionFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return true;
        const int error = errno;
        closeFd(m_connectionFd);
        // EAGAIN: the server exists but its queue is full, as a busy pipe
        // instance; everything else means nobody serves the name.
        if (error != EAGAIN || deadline.hasExpired())
            return false;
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

void LocalPipe::disconnectClient()
{
    closeFd(m_connectionFd);
}

void LocalPipe::close()
{
    disconnectClient();
    closeFd(m_listenFd);
    if (m_lockFd >= 0) {
        ::unlink(QFile::encodeName(m_socketPath).constData());
        ::unlink(QFile::encodeName(m_socketPath + QStringLiteral(".lock")).constData());
        m_socketPath.clear();
        closeFd(m_lockFd);
    }
}
