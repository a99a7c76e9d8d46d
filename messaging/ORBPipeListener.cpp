/*
 * Runs the pipe server on the worker thread, signalling its start to whoever is waiting, then
 * serving until stopped.
 */
#include "ORBPipeListener.h"

#include "ORBPipeServer.h"

ORBPipeListener::ORBPipeListener(const QString &pipeName, QObject *parent)
    : ORBThreadExecutor(parent), m_pipeName(pipeName)
{
}

void ORBPipeListener::execute()
{
    ORBPipeServer server;
    m_listening = server.listen(m_pipeName);
    // Released after m_listening is stored, and on failure too, so waiters never block on a failed
    // server.
    m_started.release();
    if (!m_listening)
        return;
    const ORBPipeServer::Receiver receiver = [this](int number, const QString &text) {
        emit signalRecieveMsg(number, text);
    };
    while (!m_stop)
        server.serve(StopCheckMs, receiver);
}

bool ORBPipeListener::waitUntilListening(int timeoutMs)
{
    if (!m_started.tryAcquire(1, timeoutMs))
        return false;
    // Given back so that later waits also return at once.
    m_started.release();
    return m_listening;
}
