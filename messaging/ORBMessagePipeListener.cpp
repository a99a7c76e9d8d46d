/*
 * Hands pipe messages to the owning listener, skipping reads that failed and any message that
 * arrives while the owner is disabled.
 */
#include "ORBMessagePipeListener.h"

#include "IORBMessageListener.h"
#include "ORBNamedPipe.h"

ORBMessagePipeListener::ORBMessagePipeListener(IORBMessageListener *owner, QObject *parent)
    : ORBNamedPipeListener(parent), m_owner(owner)
{
    // Queued to itself, so the owner is called later from this object's event loop.
    connect(this, &ORBNamedPipeListener::signalRecieveMsg, this, &ORBMessagePipeListener::slotRecievePipeMsg,
            Qt::QueuedConnection);
}

void ORBMessagePipeListener::slotRecievePipeMsg(int nMsg, QString strMsgData)
{
    // A client that connected and wrote nothing is no message.
    if (nMsg != ORBNamedPipe::ReadFailed && m_owner->isEnabled())
        m_owner->handleMessage(nMsg, strMsgData);
}
