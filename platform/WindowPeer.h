#pragma once

#include <QByteArray>
#include <QObject>

class QLocalSocket;
class WindowServer;
struct WindowFrame;

// One connection to the process's window socket: reads frames, hands them to
// the windows, writes replies. A connection that sends a frame that cannot be
// trusted, or leaves too many replies unread, is dropped, so no peer can hold
// up or wear down the receiver.
class WindowPeer : public QObject
{
    Q_OBJECT
public:
    WindowPeer(QLocalSocket *socket, WindowServer *server);

private:
    void readFrames();
    void dispatch(const WindowFrame &frame);
    void drop();

    QLocalSocket *m_socket;
    WindowServer *m_server;
    QByteArray m_buffer;
};
