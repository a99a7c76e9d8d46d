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
    if (!sent)
        emit sigListenerGone(this);
    return sent;
}
