#pragma once

#include "ORBNamedPipeListener.h"

class IORBMessageListener;

// The pipe on which a listener outside the hub's process receives what the
// hub forwards to it.
class ORBMessagePipeListener : public ORBNamedPipeListener
{
    Q_OBJECT
public:
    explicit ORBMessagePipeListener(IORBMessageListener *owner, QObject *parent = nullptr);

private slots:
    void slotRecievePipeMsg(int nMsg, QString strMsgData);

private:
    IORBMessageListener *m_owner;
};
