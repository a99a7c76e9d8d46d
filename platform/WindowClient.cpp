/*
 * Sends one frame to a window socket and, unless it is a post, waits for the reply, all within one
 * deadline. Connections are reused through a process-wide pool that holds at most one idle
 * connection per socket path. exchange takes a connection out for the duration of a call and
 * returns it only after a complete exchange, so one that failed midway is destroyed instead.
 */
#include "WindowClient.h"

#include "WindowConnection.h"

#include <QHash>
#include <QMutex>

#include <memory>

namespace WindowClient {

namespace {

// Enough for every program of the product to keep one at once.
constexpr int kMaxIdleConnections = 32;

class ConnectionPool
{
public:
    // Removing the connection from the pool gives the caller sole use of it.
    std::unique_ptr<WindowConnection> take(const QString &socketPath)
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_idle.find(socketPath);
        if (it == m_idle.end())
            return nullptr;
        std::unique_ptr<WindowConnection> connection(it.value());
        m_idle.erase(it);
        return connection;
    }

    void giveBack(std::unique_ptr<WindowConnection> connection)
    {
        const QString socketPath = connection->socketPath();
        QMutexLocker locker(&m_mutex);
        // The path already has an idle connection, so the returned one is destroyed when its
        // unique_ptr goes out of scope.
        if (m_idle.contains(socketPath))
            return;
        // When the pool is full, the first entry in hash order is evicted, which is no particular
        // connection.
        if (m_idle.size() >= kMaxIdleConnections) {
            delete m_idle.begin().value();
            m_idle.erase(m_idle.begin());
        }
        m_idle.insert(socketPath, connection.release());
    }

    ~ConnectionPool() { qDeleteAll(m_idle); }

private:
    QMutex m_mutex;
    QHash<QString, WindowConnection *> m_idle;
};

ConnectionPool &pool()
{
    static ConnectionPool connections;
    return connections;
}

SendResult::Status failure(WindowConnection::Result result)
{
    return result == WindowConnection::Result::TimedOut ? SendResult::TimedOut : SendResult::Failed;
}

} // namespace

SendResult exchange(const QString &socketPath, const WindowFrame &frame, int timeoutMs)
{
    // One deadline covers opening, writing and reading; a negative time-out becomes 0.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    const QByteArray bytes = frame.encode();

    std::unique_ptr<WindowConnection> connection = pool().take(socketPath);
    WindowConnection::Result written = WindowConnection::Result::Failed;
    if (connection) {
        written = connection->write(bytes, deadline);
        // The receiver may have closed a kept connection (it ended, or
        // dropped the connection); nothing went out, so one retry on a fresh
        // connection cannot deliver the message twice.
        if (written == WindowConnection::Result::Failed && connection->peerWasGone())
            connection.reset();
    }
    // Reached when nothing was pooled for this path or the pooled connection was dropped above.
    if (!connection) {
        connection = WindowConnection::open(socketPath, deadline);
        if (!connection)
            return {SendResult::Failed, 0};
        written = connection->write(bytes, deadline);
    }
    // A connection that failed to write is not returned to the pool.
    if (written != WindowConnection::Result::Done)
        return {failure(written), 0};
    if (frame.kind == WindowFrame::Kind::Post) {
        pool().giveBack(std::move(connection));
        return {SendResult::Delivered, 0};
    }

    WindowFrame reply;
    const WindowConnection::Result read = connection->read(&reply, deadline);
    if (read != WindowConnection::Result::Done)
        return {failure(read), 0};
    if (reply.kind != WindowFrame::Kind::Reply)
        return {SendResult::Failed, 0};
    pool().giveBack(std::move(connection));
    // The connection went back before this check because the exchange itself completed; any status
    // other than Delivered means no window took the message.
    if (reply.detail != quint8(WindowFrame::Status::Delivered))
        return {SendResult::NoWindow, 0};
    // The reply's lParam carries the receiver's result.
    return {SendResult::Delivered, reply.message.lParam};
}

} // namespace WindowClient
