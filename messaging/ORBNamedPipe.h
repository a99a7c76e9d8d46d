#pragma once

#include "platform/LocalPipe.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

// One end of a named pipe carrying the product's messages: a 32-bit number,
// then the byte length of a UTF-8 text including its terminating zero, then
// those bytes; all numbers little-endian.
class ORBNamedPipe : public QObject
{
    Q_OBJECT
public:
    // What readNumber() gives when nothing could be read.
    static constexpr int ReadFailed = -999999999;
    // No real message comes near this; a larger claim is a broken or hostile peer.
    static constexpr quint32 MaxTextBytes = 16 * 1024 * 1024;
    // How long one client may take to deliver its whole message.
    static constexpr int ClientTimeoutMs = 1000;
    // How long the client end waits for a busy server end.
    static constexpr int OpenWaitMs = 30;

    explicit ORBNamedPipe(QObject *parent = nullptr);
    ~ORBNamedPipe() override;

    bool createServer(const QString &name);
    // True when a client connected within the time-out.
    bool waitForClient(int timeoutMs);
    void disconnectClient();
    bool openClient(const QString &name);

    bool writeNumber(int number);
    int readNumber();
    bool writeText(const QString &text);
    // Empty, with ok false, when the length is absurd or the bytes do not all arrive.
    QString readText(bool *ok = nullptr);

    QString name() const { return m_name; }

private:
    LocalPipe m_pipe;
    QString m_name;
    QDeadlineTimer m_clientDeadline;
};
