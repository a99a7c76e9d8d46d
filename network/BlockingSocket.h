#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// One blocking IPv4 TCP stream socket, closed with the object. Receives wait
// at most the receive time-out, sends at most the send time-out per call, and
// a connect gives up after its own time-out, so no peer holds a thread longer.
class BlockingSocket
{
public:
    struct Options
    {
        int sendBufferSize = 0;
        int receiveBufferSize = 0;
        int receiveTimeoutMs = 0;
        int sendTimeoutMs = 0;
        int connectTimeoutMs = 0;
    };

    explicit BlockingSocket(const Options &options);
    ~BlockingSocket();
    BlockingSocket(const BlockingSocket &) = delete;
    BlockingSocket &operator=(const BlockingSocket &) = delete;

    bool isValid() const { return m_descriptor >= 0; }

    // The first IPv4 address the resolver gives for host, else host read as
    // a dotted address; nothing when neither works.
    static std::optional<quint32> resolve(const QByteArray &host);
    // host read as a dotted address only (network byte order).
    static std::optional<quint32> dottedAddress(const QByteArray &host);

    // address in network byte order.
    bool connectTo(quint32 address, quint16 port);
    // Writes all bytes; false when a send fails or times out.
    bool sendAll(const char *data, qint64 length);
    bool sendAll(const QByteArray &data) { return sendAll(data.constData(), data.size()); }
    // One receive: the byte count, 0 when the peer closed, -1 on an error or
    // the receive time-out.
    qint64 receive(char *buffer, qint64 maximum);

private:
    bool waitUntilConnected();

    int m_descriptor = -1;
    int m_connectTimeoutMs = 0;
};
