#pragma once

#include "ORBAbstractMessageListener.h"

class ORBNamedPipeSender;

// Stands in the hub for a listener of another process: what is delivered to
// it goes over that listener's pipe.
class ORBOutProcessListenerAgent : public ORBAbstractMessageListener
{
    Q_OBJECT
public:
    ORBOutProcessListenerAgent(const QString &listenerGuid, QObject *parent = nullptr);

    bool handleMessage(ORBMessageID id, const QString &message) override;

signals:
    // Nobody served the listener's pipe through all attempts: its process
    // is gone without unregistering (it crashed or was killed).
    void sigListenerGone(ORBOutProcessListenerAgent *agent);

private:
    ORBNamedPipeSender *m_sender;
};
