#pragma once

#include <QString>

#include <memory>

// One end of a named pipe: the server end listens under the pipe's name and
// hands out the connections of its clients; the client end connects to it.
// Pipe names are the product's own ("//./Pipe/ORB",
// "//./Pipe/ORBListener/{guid}") and are kept, as sockets, in the "pipe"
// folder of the runtime folder, where no other user can reach them; a client
// of another user is refused all the same.
//
// Every wait has a time-out: a peer that stalls, or a server that never
// accepts, never holds a caller for longer than it asked.
class LocalPipe
{
public:
    enum class WaitResult { Connected, TimedOut, Failed };
    // Busy: a server is there but did not take the connection in time.
    // Absent: nobody serves the name.
    enum class ConnectResult { Connected, Busy, Absent };

    LocalPipe() = default;
    ~LocalPipe();
    LocalPipe(const LocalPipe &) = delete;
    LocalPipe &operator=(const LocalPipe &) = delete;

    // The socket path of a pipe name; empty when the name is not a pipe name
    // or would lead outside the pipe folder.
    static QString socketPath(const QString &pipeName);

    bool listen(const QString &pipeName);
    WaitResult waitForClient(int timeoutMs);
    // The next client that is already waiting, as a connected pipe end of
    // its own; null when none is waiting. Never blocks.
    std::unique_ptr<LocalPipe> takeClient();
    // Waits up to waitMs for a server end that exists but is busy.
    ConnectResult connectTo(const QString &pipeName, int waitMs);

    bool write(const char *data, qint64 size, int timeoutMs);
    // Reads exactly size bytes, or fails when the peer closes or the time-out passes.
    bool read(char *data, qint64 size, int timeoutMs);
    // Reads what has arrived, up to size bytes, without waiting: the count,
    // 0 when nothing is there yet, -1 when the peer closed or the connection broke.
    qint64 readAvailable(char *data, qint64 size);

    // For poll(): the listening socket of a server end, the connection of a
    // connected one; -1 when there is none.
    int listenDescriptor() const { return m_listenFd; }
    int connectionDescriptor() const { return m_connectionFd; }

    void disconnectClient();
    void close();
    bool isListening() const { return m_listenFd >= 0; }
    bool isConnected() const { return m_connectionFd >= 0; }

private:
    int acceptSameUser();

    int m_listenFd = -1;
    int m_connectionFd = -1;
    // Held by the serving process; a socket whose lock is free was left by a
    // server that died and may be replaced.
    int m_lockFd = -1;
    QString m_socketPath;
};
