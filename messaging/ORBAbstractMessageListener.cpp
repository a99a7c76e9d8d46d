/*
 * Base for message listeners. It gives each listener a guid and queues postMessage onto the
 * listener's thread through a connection to itself. For a listener outside the hub's process, it
 * also starts the pipe listener and tells the hub about enable changes and new identifiers.
 */
#include "ORBAbstractMessageListener.h"

#include "ORBMessageClient.h"
#include "ORBMessagePipeListener.h"

#include <QUuid>

ORBAbstractMessageListener::ORBAbstractMessageListener(bool inProcess, QObject *parent, const QString &guid)
    : QObject(parent)
    , m_guid(guid.isEmpty() ? QUuid::createUuid().toString() : guid)
    , m_inProcess(inProcess)
{
    // The metatype must be registered before ORBMessageID can travel through the queued connection
    // below.
    registerORBMessageIDMetaType();
    // Queued even when emitted on the listener's own thread, so postMessage never runs
    // handleMessage inside the caller's stack.
    connect(this, &ORBAbstractMessageListener::sigHandleMessage, this,
            &ORBAbstractMessageListener::slotHandleMessage, Qt::QueuedConnection);
    if (!m_inProcess) {
        m_pipeListener = new ORBMessagePipeListener(this);
        // The result is kept for isReachable(); a failed start leaves the listener unreachable
        // instead of throwing.
        m_pipeServed = m_pipeListener->start(pipeName(m_guid));
    }
}

ORBAbstractMessageListener::~ORBAbstractMessageListener()
{
    // Only a registered listener is taken out of the hub.
    if (m_registered)
        ORBMessageClient::unregisterListener(this);
    delete m_pipeListener;
}

QString ORBAbstractMessageListener::pipeName(const QString &guid)
{
    return QStringLiteral("//./Pipe/ORBListener/") + guid;
}

bool ORBAbstractMessageListener::isReachable() const
{
    return m_inProcess || m_pipeServed;
}

void ORBAbstractMessageListener::postMessage(ORBMessageID id, const QString &message)
{
    emit sigHandleMessage(id, message);
}

void ORBAbstractMessageListener::slotHandleMessage(ORBMessageID id, QString message)
{
    handleMessage(id, message);
}

void ORBAbstractMessageListener::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    if (!m_inProcess)
        ORBMessageClient::sendToCenter(enabled ? ORBMessageClient::EnableListener : ORBMessageClient::DisableListener,
                                       m_guid, ORBMessageClient::TimeoutMs);
    // Set whether or not the hub was reached.
    m_enabled = enabled;
}

void ORBAbstractMessageListener::addMessageID(ORBMessageID id)
{
    if (m_messageIDs.contains(id))
        return;
    m_messageIDs.append(id);
    if (m_registered)
        ORBMessageClient::addMessageID(this, id);
}
