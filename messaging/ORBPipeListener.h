#pragma once

#include "core/ORBThreadExecutor.h"

#include <QSemaphore>
#include <QString>

#include <atomic>

// The job that serves one named pipe on a worker thread: emits each message
// its clients deliver, until stopped.
class ORBPipeListener : public ORBThreadExecutor
{
    Q_OBJECT
public:
    // How often the wait for clients looks at the stop flag.
    static constexpr int StopCheckMs = 50;

    explicit ORBPipeListener(const QString &pipeName, QObject *parent = nullptr);

    void stop() { m_stop = true; }
    // Waits until the job has made its server end, so that whoever started it
    // can announce the pipe without a sender ever finding it missing. False
    // when the server end could not be made or the job did not get that far.
    bool waitUntilListening(int timeoutMs);

signals:
    void signalRecieveMsg(int nMsg, QString strMsgData);

protected:
    void execute() override;

private:
    const QString m_pipeName;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_listening {false};
    QSemaphore m_started;
};
