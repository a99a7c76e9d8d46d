#pragma once

#include "WindowMessage.h"

#include <QHash>
#include <QLocalServer>
#include <QObject>

class NativeWindow;

// The process's receiving end of the window protocol: one local socket in
// the runtime folder's "window" sub-folder, served on the GUI thread, on
// which every window of the process receives its messages.
class WindowServer : public QObject
{
    Q_OBJECT
public:
    ~WindowServer() override;

    // Started on first use; only the GUI thread may start it. Null when there
    // is no application object, the caller is another thread, or the socket
    // cannot be opened.
    static WindowServer *instance();
    // The running server, from any thread; null before the first window.
    static WindowServer *existing();

    QString socketPath() const { return m_server.fullServerName(); }
    quint64 processStarted() const { return m_processStarted; }

    void add(NativeWindow *window);
    void remove(NativeWindow *window);
    NativeWindow *window(WindowHandle handle) const { return m_windows.value(handle); }

private:
    explicit WindowServer(QObject *parent);
    bool listen();
    void acceptConnections();

    QLocalServer m_server;
    quint64 m_processStarted = 0;
    QHash<WindowHandle, NativeWindow *> m_windows;
};
