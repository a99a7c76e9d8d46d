#pragma once

#include "ORBAbstractMessageListener.h"

// A listener whose owner takes its messages through a Qt signal.
class ORBSignalSlotMessageListener : public ORBAbstractMessageListener
{
    Q_OBJECT
public:
    // In the hub's process (where a message centre exists) the listener is
    // reached directly; elsewhere through its pipe.
    explicit ORBSignalSlotMessageListener(QObject *parent = nullptr);

    bool handleMessage(ORBMessageID id, const QString &message) override;

signals:
    void sigSendMessage(ORBMessageID id, QString message);
};
