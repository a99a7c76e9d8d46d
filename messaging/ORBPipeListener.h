#pragma once

#include "core/ORBThreadExecutor.h"

#include <QString>

#include <atomic>

// The job that serves one named pipe on a worker thread: waits for a client,
// reads its one message, emits it, and waits for the next, until stopped.
class ORBPipeListener : public ORBThreadExecutor
{
    Q_OBJECT
public:
    // How often the wait for a client looks at the stop flag.
    static constexpr int StopCheckMs = 50;

    explicit ORBPipeListener(const QString &pipeName, QObject *parent = nullptr);

    void stop() { m_stop = true; }

signals:
    void signalRecieveMsg(int nMsg, QString strMsgData);
    // Emitted once the server end exists (or could not be made), so that
    // starters can tell when messages may be sent.
    void signalListening(bool listening);

protected:
    void execute() override;

private:
    const QString m_pipeName;
    std::atomic<bool> m_stop {false};
};
