#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QLocalSocket;
class WindowServer;
struct WindowFrame;

// One connection to the process's window socket: reads frames, hands them to
// the windows, writes replies. A connection that sends a frame that cannot be
// trusted, does not finish a frame in time, or leaves too many replies
// unread, is dropped, so no peer can hold up or wear down the receiver.
class WindowPeer : public QObject
{
    Q_OBJECT
public:
    // Takes the socket over.
    WindowPeer(QLocalSocket *socket, WindowServer *server);
    ~WindowPeer() override;

    // No frame under way.
    bool isIdle() const { return m_buffer.isEmpty(); }
    qint64 heldBytes() const { return m_buffer.size(); }
    // Grows with every read of any connection: a smaller value was active earlier.
    quint64 lastActivity() const { return m_lastActivity; }

    // Closes the connection at once; the object goes later.
    void drop();

private:
    void readFrames();
    bool takeFrames();
    void frameTimedOut();
    void dispatch(const WindowFrame &frame);

    QLocalSocket *m_socket;
    WindowServer *m_server;
    QByteArray m_buffer;
    QTimer m_frameDeadline;
    quint64 m_lastActivity = 0;
    quint64 m_framesTaken = 0;
    bool m_dropped = false;
};
