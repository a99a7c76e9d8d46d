#pragma once

#include "WindowFrame.h"

#include <QDeadlineTimer>
#include <QString>

#include <memory>

// The sending end of one connection to a process's window socket. Every
// call waits on the socket itself up to a deadline, never on an event loop,
// so a sender is never stuck behind a receiver that does not answer.
class WindowConnection
{
public:
    enum class Result { Done, TimedOut, Failed };

    ~WindowConnection();
    WindowConnection(const WindowConnection &) = delete;
    WindowConnection &operator=(const WindowConnection &) = delete;

    static std::unique_ptr<WindowConnection> open(const QString &socketPath, QDeadlineTimer deadline);

    const QString &socketPath() const { return m_socketPath; }
    Result write(const QByteArray &bytes, QDeadlineTimer deadline);
    Result read(WindowFrame *frame, QDeadlineTimer deadline);
    // Whether the last failure was the peer having closed the connection
    // before anything of the frame went out.
    bool peerWasGone() const { return m_peerWasGone; }

private:
    WindowConnection(int fd, const QString &socketPath);
    bool wait(short events, QDeadlineTimer deadline);

    int m_fd = -1;
    QString m_socketPath;
    QByteArray m_buffer;
    bool m_peerWasGone = false;
};
