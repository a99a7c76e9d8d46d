#include "ORBOutProcessListenerAgent.h"

#include "ORBNamedPipeSender.h"

ORBOutProcessListenerAgent::ORBOutProcessListenerAgent(const QString &listenerGuid, QObject *parent)
    : ORBAbstractMessageListener(true, parent, listenerGuid), m_sender(new ORBNamedPipeSender(this))
{
    m_sender->setPipeName(pipeName(listenerGuid));
}

bool ORBOutProcessListenerAgent::handleMessage(ORBMessageID id, const QString &message)
{
    const bool sent = m_sender->send(id, message);
    // A listener that is there but stuck (stopped, or busy) keeps its place:
    // it costs each message the sender's bounded wait, no more.
    if (!sent && m_sender->serverWasAbsent())
        emit sigListenerGone(this);
    return sent;
}
