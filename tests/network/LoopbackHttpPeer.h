#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <thread>

// A scripted HTTP peer on 127.0.0.1 for the socket client's tests. It takes
// one connection at a time on its own thread, records the request that
// arrives (header block plus the body its Content-Length announces) and
// answers with the reply set for it.
class LoopbackHttpPeer
{
public:
    struct Reply
    {
        // Sent one after the other, with pauseMs between them, so the client
        // has to read them separately.
        QList<QByteArray> pieces;
        int pauseMs = 0;
        // After the pieces: keep the connection open until the client
        // closes it, or fill it with body bytes until the client gives up.
        bool holdOpen = false;
        bool endless = false;
    };

    LoopbackHttpPeer();
    ~LoopbackHttpPeer();
    LoopbackHttpPeer(const LoopbackHttpPeer &) = delete;
    LoopbackHttpPeer &operator=(const LoopbackHttpPeer &) = delete;

    bool isListening() const { return m_listener >= 0; }
    quint16 port() const { return m_port; }

    void setReply(const Reply &reply);
    // The last request received; waits up to timeoutMs for a first one.
    QByteArray request(int timeoutMs = 10000);
    // How many body bytes the endless reply got out before the client left.
    qint64 bytesSent() const;

    static QByteArray response(const QByteArray &statusLine, const QByteArray &headers, const QByteArray &body);

private:
    void serve();
    void answer(int connection);
    bool readRequest(int connection, QByteArray *request);
    bool waitReadable(int descriptor, int timeoutMs) const;
    bool sendAll(int connection, const QByteArray &bytes) const;

    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;

    mutable QMutex m_mutex;
    QWaitCondition m_requestArrived;
    Reply m_reply;
    QByteArray m_request;
    bool m_hasRequest = false;
    qint64 m_bytesSent = 0;
};
