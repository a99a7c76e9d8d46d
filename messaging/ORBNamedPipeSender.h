#pragma once

#include "ORBNamedPipe.h"

#include <QObject>
#include <QString>

// Sends one message per connection to a named pipe, trying a few times while
// the server is absent or busy.
class ORBNamedPipeSender : public QObject
{
    Q_OBJECT
public:
    static constexpr int Attempts = 3;
    static constexpr int RetryDelayMs = 50;
    // The most one send may take, whatever the server does: connecting,
    // writing and waiting between attempts all come out of it.
    static constexpr int BudgetMs = Attempts * (ORBNamedPipe::OpenWaitMs + RetryDelayMs);

    explicit ORBNamedPipeSender(QObject *parent = nullptr);

    void setPipeName(const QString &name) { m_pipeName = name; }
    QString pipeName() const { return m_pipeName; }

    bool send(int number, const QString &text);
    // After a failed send: whether nobody served the pipe on any attempt
    // (rather than a server that was there but did not take the message).
    bool serverWasAbsent() const { return m_serverWasAbsent; }

private:
    QString m_pipeName;
    bool m_serverWasAbsent = false;
};
