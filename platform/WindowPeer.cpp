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

} // namespace

WindowPeer::WindowPeer(QLocalSocket *socket, WindowServer *server) : QObject(socket), m_socket(socket), m_server(server)
{
    connect(socket, &QLocalSocket::readyRead, this, &WindowPeer::readFrames);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    readFrames();
}

void WindowPeer::readFrames()
{
    QPointer<WindowPeer> alive(this);
    m_buffer.append(m_socket->readAll());
    for (;;) {
        WindowFrame frame;
        switch (WindowFrame::take(&m_buffer, &frame)) {
        case WindowFrame::Parse::Incomplete:
            return;
        case WindowFrame::Parse::Malformed:
            qCWarning(lcPlatform) << "window socket: dropped a connection that sent a malformed frame";
            drop();
            return;
        case WindowFrame::Parse::Complete:
            dispatch(frame);
            // A handler may run a nested event loop in which this
            // connection ends.
            if (!alive)
                return;
            break;
        }
    }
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
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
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
    m_buffer.clear();
    m_socket->abort();
    m_socket->deleteLater();
}
