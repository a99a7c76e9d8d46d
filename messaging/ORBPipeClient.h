#pragma once

#include "platform/LocalPipe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <memory>

// One client of a pipe server while its message arrives: the connection, the
// client's own deadline, and what of the message came so far. Reading never
// waits, so one server thread can serve many clients at once.
class ORBPipeClient
{
public:
    enum class State {
        Reading,  // more is to come
        Complete, // number and text are there
        Silent,   // ended (closed, or out of time) before its number came
        Broken,   // ended with the text cut short, or claimed an absurd length
    };

    ORBPipeClient(std::unique_ptr<LocalPipe> connection, int timeoutMs);

    int descriptor() const { return m_connection->connectionDescriptor(); }
    const QDeadlineTimer &deadline() const { return m_deadline; }

    // Takes what has arrived. The text grows only with what really came.
    State read();
    // How the client ends when the server stops waiting for it.
    State giveUp() const;

    // Bytes of text held for this client.
    qint64 heldBytes() const { return m_text.size(); }
    int number() const;
    QString text() const;

private:
    State received(const char *data, qint64 size);

    std::unique_ptr<LocalPipe> m_connection;
    QDeadlineTimer m_deadline;
    // Number and length, as they arrive.
    QByteArray m_header;
    QByteArray m_text;
    quint32 m_textLength = 0;
};
