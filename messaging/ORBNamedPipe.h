#pragma once

#include "platform/LocalPipe.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

// The client end of a named pipe carrying the product's messages: a 32-bit
// number, then the byte length of a UTF-8 text including its terminating
// zero, then those bytes; all numbers little-endian. The server end is
// ORBPipeServer.
class ORBNamedPipe : public QObject
{
    Q_OBJECT
public:
    // What a server reports for a client that delivered no number.
    static constexpr int ReadFailed = -999999999;
    // No real message comes near this; a larger claim is a broken or hostile peer.
    static constexpr quint32 MaxTextBytes = 16 * 1024 * 1024;
    // How long one client may take to deliver its whole message.
    static constexpr int ClientTimeoutMs = 1000;
    // How long the client end waits for a busy server end.
    static constexpr int OpenWaitMs = 30;

    explicit ORBNamedPipe(QObject *parent = nullptr);
    ~ORBNamedPipe() override;

    // Waits at most OpenWaitMs for a busy server; the writes that follow end
    // at the deadline at the latest.
    LocalPipe::ConnectResult openClient(const QString &name, QDeadlineTimer deadline = QDeadlineTimer(ClientTimeoutMs));

    bool writeNumber(int number);
    bool writeText(const QString &text);

    QString name() const { return m_name; }

private:
    int remainingMs() const;

    LocalPipe m_pipe;
    QString m_name;
    QDeadlineTimer m_deadline;
};
