#include "WindowServer.h"

#include "NativeWindow.h"
#include "PlatformLog.h"
#include "ProcessList.h"
#include "WindowDirectory.h"
#include "WindowPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <atomic>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<WindowServer *> g_server {nullptr};

// The runtime folder already keeps other users out; the peer's credentials
// are checked as well, as a socket can be handed on.
bool isSameUser(const QLocalSocket *socket)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && credentials.uid == ::getuid();
}

} // namespace

WindowServer::WindowServer(QObject *parent) : QObject(parent), m_processStarted(ProcessList::startTime(::getpid()))
{
    connect(&m_server, &QLocalServer::newConnection, this, &WindowServer::acceptConnections);
}

WindowServer::~WindowServer()
{
    g_server = nullptr;
    const QString path = socketPath();
    m_server.close();
    QFile::remove(path);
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
    g_server = server;
    return server;
}

bool WindowServer::listen()
{
    const QString folder = WindowDirectory::ensure();
    if (folder.isEmpty())
        return false;
    // Named after the process's id and start time: unique among live and
    // dead processes alike, so clean-up never takes a live process's socket.
    const QString path = QStringLiteral("%1/%2-%3.sock").arg(folder).arg(::getpid()).arg(m_processStarted);
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path)) {
        qCWarning(lcPlatform) << "cannot receive window messages on" << path << m_server.errorString();
        return false;
    }
    return true;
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
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (!isSameUser(socket)) {
            qCWarning(lcPlatform) << "window socket: refused a connection of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new WindowPeer(socket, this);
    }
}
