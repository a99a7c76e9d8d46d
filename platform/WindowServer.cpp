#include "WindowServer.h"

#include "NativeWindow.h"
#include "PeerCredentials.h"
#include "PlatformLog.h"
#include "ProcessList.h"
#include "UnixSocket.h"
#include "WindowDirectory.h"
#include "WindowPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<WindowServer *> g_server {nullptr};

// While the process is out of descriptors and has no connection to give up.
constexpr int kAcceptPauseMs = 100;

// A flood would otherwise write one line per connection it costs.
bool timeToWarn(QDeadlineTimer *quietUntil)
{
    if (!quietUntil->hasExpired())
        return false;
    quietUntil->setRemainingTime(1000);
    return true;
}

quint64 inodeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return 0;
    return quint64(st.st_ino);
}

} // namespace

WindowServer::WindowServer(QObject *parent) : QObject(parent), m_processStarted(ProcessList::startTime(::getpid()))
{
    m_socketCheck.setInterval(SocketCheckMs);
    connect(&m_socketCheck, &QTimer::timeout, this, &WindowServer::checkSocket);
}

WindowServer::~WindowServer()
{
    g_server = nullptr;
    // Dropped connections wait for their deferred deletion as children of
    // this object; all of them go while the list they report to still exists.
    m_peers.clear();
    qDeleteAll(findChildren<WindowPeer *>(QString(), Qt::FindDirectChildrenOnly));
    stopListening();
    if (!m_socketPath.isEmpty())
        QFile::remove(m_socketPath);
}

WindowServer *WindowServer::existing()
{
    return g_server;
}

WindowServer *WindowServer::instance()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        qCWarning(lcPlatform) << "windows can only be registered on the GUI thread";
        return nullptr;
    }
    if (WindowServer *server = g_server)
        return server;
    auto *server = new WindowServer(application);
    if (!server->listen()) {
        delete server;
        return nullptr;
    }
    server->m_socketCheck.start();
    g_server = server;
    return server;
}

bool WindowServer::listen()
{
    stopListening();
    const QString folder = WindowDirectory::ensure();
    if (folder.isEmpty())
        return false;
    // Named after the process's id and start time: unique among live and
    // dead processes alike, so clean-up never takes a live process's socket.
    // Made anew, it keeps its path, as the windows' entries name it.
    if (m_socketPath.isEmpty())
        m_socketPath = QStringLiteral("%1/%2-%3.sock").arg(folder).arg(::getpid()).arg(m_processStarted);
    m_listenFd = UnixSocket::listenAt(m_socketPath);
    if (m_listenFd < 0) {
        if (!m_listenFailing)
            qCWarning(lcPlatform) << "cannot receive window messages on" << m_socketPath << ::strerror(errno);
        m_listenFailing = true;
        return false;
    }
    m_listenFailing = false;
    m_socketInode = inodeOf(m_socketPath);
    m_notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowServer::acceptConnections);
    return true;
}

void WindowServer::stopListening()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    m_socketInode = 0;
}

void WindowServer::checkSocket()
{
    // Deleted by someone, or replaced by another file: the windows' entries
    // still name this path, so the socket is made there again.
    if (m_listenFd >= 0 && inodeOf(m_socketPath) == m_socketInode)
        return;
    if (m_listenFd >= 0)
        qCWarning(lcPlatform) << "window socket" << m_socketPath << "was gone; made anew";
    listen();
}

void WindowServer::add(NativeWindow *window)
{
    m_windows.insert(window->handle(), window);
}

void WindowServer::remove(NativeWindow *window)
{
    m_windows.remove(window->handle());
}

void WindowServer::acceptConnections()
{
    while (m_listenFd >= 0) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // Out of descriptors or memory: give one connection up for
                // the newcomer, or wait a little without spinning.
                if (dropIdlest())
                    continue;
                pauseAccepting();
                return;
            }
            qCWarning(lcPlatform) << "window socket failed:" << ::strerror(error) << "- made anew";
            listen();
            return;
        }
        if (!PeerCredentials::isSameUser(fd)) {
            qCWarning(lcPlatform) << "window socket: refused a connection of another user";
            ::close(fd);
            continue;
        }
        if (m_peers.size() >= MaxConnections)
            dropIdlest();
        auto *socket = new QLocalSocket;
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        m_peers.append(new WindowPeer(socket, this));
    }
}

void WindowServer::pauseAccepting()
{
    m_notifier->setEnabled(false);
    QTimer::singleShot(kAcceptPauseMs, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
}

bool WindowServer::dropIdlest()
{
    // Idle connections (no frame under way) go first, the one quiet longest
    // first; a busy one only when there is no idle one.
    WindowPeer *chosen = nullptr;
    for (WindowPeer *peer : qAsConst(m_peers)) {
        if (!chosen || (peer->isIdle() && !chosen->isIdle())
            || (peer->isIdle() == chosen->isIdle() && peer->lastActivity() < chosen->lastActivity()))
            chosen = peer;
    }
    if (!chosen)
        return false;
    if (timeToWarn(&m_quietUntil))
        qCWarning(lcPlatform) << "window socket: too many connections, dropping the ones idle longest";
    chosen->drop();
    return true;
}

bool WindowServer::makeRoom(WindowPeer *peer, qint64 bytes)
{
    while (heldBytes() + bytes > MaxHeldBytes) {
        WindowPeer *largest = peer;
        for (WindowPeer *other : qAsConst(m_peers)) {
            if (other->heldBytes() > largest->heldBytes() + (largest == peer ? bytes : 0))
                largest = other;
        }
        if (timeToWarn(&m_quietUntil))
            qCWarning(lcPlatform) << "window socket: too many unfinished frames, dropping the largest";
        largest->drop();
        if (largest == peer)
            return false;
    }
    return true;
}

qint64 WindowServer::heldBytes() const
{
    qint64 total = 0;
    for (const WindowPeer *peer : m_peers)
        total += peer->heldBytes();
    return total;
}

void WindowServer::peerEnded(WindowPeer *peer)
{
    m_peers.removeOne(peer);
}
