#include "WindowPeer.h"

#include "NativeWindow.h"
#include "PlatformLog.h"
#include "WindowFrame.h"
#include "WindowServer.h"

#include <QLocalSocket>
#include <QPointer>

namespace {

// A reply is 48 bytes: this is far more unread replies than an honest
// sender, which waits for each one, ever leaves.
constexpr qint64 kMaxUnreadReplyBytes = 64 * 1024;
// What is taken off the socket at a time; the server counts it before it is kept.
constexpr qint64 kReadChunk = 256 * 1024;

quint64 s_activity = 0;

} // namespace

WindowPeer::WindowPeer(QLocalSocket *socket, WindowServer *server)
    : QObject(server), m_socket(socket), m_server(server), m_lastActivity(++s_activity)
{
    socket->setParent(this);
    // Bytes wait in the socket until this connection may keep them.
    socket->setReadBufferSize(kReadChunk);
    m_frameDeadline.setSingleShot(true);
    m_frameDeadline.setInterval(WindowServer::FrameTimeoutMs);
    connect(&m_frameDeadline, &QTimer::timeout, this, &WindowPeer::frameTimedOut);
    connect(socket, &QLocalSocket::readyRead, this, &WindowPeer::readFrames);
    // Frames that came just before the end (a post, then close) still count.
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        readFrames();
        drop();
    });
}

WindowPeer::~WindowPeer()
{
    m_server->peerEnded(this);
}

void WindowPeer::readFrames()
{
    if (m_dropped)
        return;
    QPointer<WindowPeer> alive(this);
    const quint64 framesBefore = m_framesTaken;
    while (takeFrames()) {
        const qint64 available = qMin(m_socket->bytesAvailable(), kReadChunk);
        if (available <= 0)
            break;
        if (!m_server->makeRoom(this, available))
            return;
        m_buffer.append(m_socket->read(available));
        m_lastActivity = ++s_activity;
    }
    if (!alive || m_dropped)
        return;
    // Each frame has its own allowance, from its first byte on.
    if (m_buffer.isEmpty())
        m_frameDeadline.stop();
    else if (m_framesTaken != framesBefore || !m_frameDeadline.isActive())
        m_frameDeadline.start();
}

// Dispatches the whole frames held; false when this connection ended on the way.
bool WindowPeer::takeFrames()
{
    QPointer<WindowPeer> alive(this);
    for (;;) {
        WindowFrame frame;
        switch (WindowFrame::take(&m_buffer, &frame)) {
        case WindowFrame::Parse::Incomplete:
            return true;
        case WindowFrame::Parse::Malformed:
            qCWarning(lcPlatform) << "window socket: dropped a connection that sent a malformed frame";
            drop();
            return false;
        case WindowFrame::Parse::Complete:
            ++m_framesTaken;
            dispatch(frame);
            // A handler may run a nested event loop in which this
            // connection ends.
            if (!alive || m_dropped)
                return false;
            break;
        }
    }
}

void WindowPeer::frameTimedOut()
{
    QPointer<WindowPeer> alive(this);
    const quint64 framesBefore = m_framesTaken;
    // What arrived while the event loop was busy counts.
    readFrames();
    if (!alive || m_dropped || m_buffer.isEmpty() || m_framesTaken != framesBefore)
        return;
    qCWarning(lcPlatform) << "window socket: dropped a connection whose frame did not arrive in time";
    drop();
}

void WindowPeer::dispatch(const WindowFrame &frame)
{
    QPointer<QLocalSocket> socket(m_socket);
    NativeWindow *window = m_server->window(frame.target);
    WindowFrame reply = WindowFrame::reply(window ? WindowFrame::Status::Delivered : WindowFrame::Status::NoWindow, 0);
    switch (frame.kind) {
    case WindowFrame::Kind::Post:
        if (window)
            window->deliver(frame.message);
        return;
    case WindowFrame::Kind::Send:
        if (window)
            reply.message.lParam = window->deliver(frame.message);
        break;
    case WindowFrame::Kind::Query:
        if (window)
            reply.message.lParam = window->answer(WindowFrame::Query(frame.detail));
        break;
    case WindowFrame::Kind::Reply:
        return;
    }
    if (!socket || m_dropped || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(reply.encode());
    socket->flush();
    if (socket->bytesToWrite() > kMaxUnreadReplyBytes) {
        qCWarning(lcPlatform) << "window socket: dropped a connection that does not read its replies";
        drop();
    }
}

void WindowPeer::drop()
{
    if (m_dropped)
        return;
    m_dropped = true;
    m_frameDeadline.stop();
    m_buffer.clear();
    m_server->peerEnded(this);
    m_socket->abort();
    deleteLater();
}
