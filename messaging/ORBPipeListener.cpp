#include "ORBPipeListener.h"

#include "ORBNamedPipe.h"

ORBPipeListener::ORBPipeListener(const QString &pipeName, QObject *parent)
    : ORBThreadExecutor(parent), m_pipeName(pipeName)
{
}

void ORBPipeListener::execute()
{
    ORBNamedPipe pipe;
    m_listening = pipe.createServer(m_pipeName);
    m_started.release();
    if (!m_listening)
        return;
    while (!m_stop) {
        if (!pipe.waitForClient(StopCheckMs))
            continue;
        const int number = pipe.readNumber();
        if (number == ORBNamedPipe::ReadFailed) {
            // A client that connected and wrote nothing is reported as such;
            // receivers ignore numbers they do not know.
            emit signalRecieveMsg(number, QString());
        } else {
            bool complete = false;
            const QString text = pipe.readText(&complete);
            // A message whose text is cut short or claims an absurd length is
            // dropped whole: acting on its number alone could do what the
            // sender never asked for.
            if (complete)
                emit signalRecieveMsg(number, text);
        }
        pipe.disconnectClient();
    }
}

bool ORBPipeListener::waitUntilListening(int timeoutMs)
{
    if (!m_started.tryAcquire(1, timeoutMs))
        return false;
    m_started.release();
    return m_listening;
}
