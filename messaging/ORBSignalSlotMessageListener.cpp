/*
 * Hands each message the listener receives on to its owner as a Qt signal and reports it as
 * handled.
 */
#include "ORBSignalSlotMessageListener.h"

#include "ORBMessageCenter.h"

ORBSignalSlotMessageListener::ORBSignalSlotMessageListener(QObject *parent)
    : ORBAbstractMessageListener(ORBMessageCenter::instance() != nullptr, parent)
{
}

bool ORBSignalSlotMessageListener::handleMessage(ORBMessageID id, const QString &message)
{
    emit sigSendMessage(id, message);
    return true;
}
