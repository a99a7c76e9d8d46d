#pragma once

#include "ORBMessageID.h"

#include <QString>

class QObject;

// What the message centre sees of a listener, in this process or (through an
// agent) in another one.
class IORBMessageListener
{
public:
    virtual ~IORBMessageListener() = default;

    // Delivers the message now, on the calling thread.
    virtual bool handleMessage(ORBMessageID id, const QString &message) = 0;
    virtual QObject *object() = 0;
    virtual bool isEnabled() const = 0;
    virtual QString guid() const = 0;
    // Queues the message for delivery on the listener's own thread.
    virtual void postMessage(ORBMessageID id, const QString &message) = 0;
};
