#pragma once

#include "WindowMessage.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVector>

class NativeWindow;
class QSocketNotifier;
class WindowPeer;

// The process's receiving end of the window protocol: one local socket in
// the runtime folder's "window" sub-folder, served on the GUI thread, on
// which every window of the process receives its messages.
//
// No peer can wear it down: it keeps at most MaxConnections connections (a
// new one ends the one idle longest), at most MaxHeldBytes of unfinished
// frames across them (the connection holding the most goes first), and
// gives every frame FrameTimeoutMs to arrive whole. It never stops serving:
// a socket that is gone, or replaced, is made anew at the same path.
class WindowServer : public QObject
{
    Q_OBJECT
public:
    // Far more than the product's programs ever keep open at once, and well
    // inside the usual limit of 1024 descriptors.
    static constexpr int MaxConnections = 256;
    // Room for a few of the largest frames at once.
    static constexpr qint64 MaxHeldBytes = 64 * 1024 * 1024;
    static constexpr int FrameTimeoutMs = 1000;
    // How often the socket file is looked at.
    static constexpr int SocketCheckMs = 1000;

    ~WindowServer() override;

    // Started on first use; only the GUI thread may start it. Null when there
    // is no application object, the caller is another thread, or the socket
    // cannot be opened.
    static WindowServer *instance();
    // The running server, from any thread; null before the first window.
    static WindowServer *existing();

    QString socketPath() const { return m_socketPath; }
    quint64 processStarted() const { return m_processStarted; }

    void add(NativeWindow *window);
    void remove(NativeWindow *window);
    NativeWindow *window(WindowHandle handle) const { return m_windows.value(handle); }

    // For the connections: a peer asks before it keeps more bytes, and
    // learns whether it may (false: it has been dropped to keep the bound).
    bool makeRoom(WindowPeer *peer, qint64 bytes);
    void peerEnded(WindowPeer *peer);

    int connectionCount() const { return m_peers.size(); }
    qint64 heldBytes() const;

private:
    explicit WindowServer(QObject *parent);
    bool listen();
    void stopListening();
    void acceptConnections();
    void checkSocket();
    bool dropIdlest();
    void pauseAccepting();

    QString m_socketPath;
    int m_listenFd = -1;
    quint64 m_socketInode = 0;
    // Said once, not at every check while it lasts.
    bool m_listenFailing = false;
    QDeadlineTimer m_quietUntil;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_socketCheck;
    quint64 m_processStarted = 0;
    QHash<WindowHandle, NativeWindow *> m_windows;
    QVector<WindowPeer *> m_peers;
};
