#pragma once

#include <QString>

// One end of a named pipe: the server end listens under the pipe's name and
// takes one client connection at a time; the client end connects to it. Pipe
// names are the product's own ("//./Pipe/ORB", "//./Pipe/ORBListener/{guid}")
// and are kept, as sockets, in the "pipe" folder of the runtime folder, where
// no other user can reach them.
//
// Every wait has a time-out: a peer that stalls never holds a caller for
// longer than it asked.
class LocalPipe
{
public:
    enum class WaitResult { Connected, TimedOut, Failed };

    LocalPipe() = default;
    ~LocalPipe();
    LocalPipe(const LocalPipe &) = delete;
    LocalPipe &operator=(const LocalPipe &) = delete;

    // The socket path of a pipe name; empty when the name is not a pipe name
    // or would lead outside the pipe folder.
    static QString socketPath(const QString &pipeName);

    bool listen(const QString &pipeName);
    WaitResult waitForClient(int timeoutMs);
    // Waits up to waitMs for a server end that exists but is busy; a pipe
    // that nobody serves fails at once.
    bool connectTo(const QString &pipeName, int waitMs);

    bool write(const char *data, qint64 size, int timeoutMs);
    // Reads exactly size bytes, or fails when the peer closes or the time-out passes.
    bool read(char *data, qint64 size, int timeoutMs);

    void disconnectClient();
    void close();
    bool isListening() const { return m_listenFd >= 0; }
    bool isConnected() const { return m_connectionFd >= 0; }

private:
    int m_listenFd = -1;
    int m_connectionFd = -1;
    // Held by the serving process; a socket whose lock is free was left by a
    // server that died and may be replaced.
    int m_lockFd = -1;
    QString m_socketPath;
};
