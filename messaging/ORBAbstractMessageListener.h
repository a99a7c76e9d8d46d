#pragma once

#include "IORBMessageListener.h"

#include <QList>
#include <QObject>

class ORBMessagePipeListener;

// The common part of every message listener: its guid, its identifiers, the
// enabled flag, and queued delivery to the thread it lives on. A listener
// outside the hub's process serves a pipe of its own,
// "//./Pipe/ORBListener/" + guid, on which the hub forwards its messages.
class ORBAbstractMessageListener : public QObject, public IORBMessageListener
{
    Q_OBJECT
public:
    ~ORBAbstractMessageListener() override;

    QObject *object() override { return this; }
    bool isEnabled() const override { return m_enabled; }
    QString guid() const override { return m_guid; }
    void postMessage(ORBMessageID id, const QString &message) override;

    // Outside the hub's process the hub is told at once.
    void setEnabled(bool enabled);
    // Before registration the identifier is only noted; after it the hub maps it.
    void addMessageID(ORBMessageID id);
    QList<ORBMessageID> messageIDs() const { return m_messageIDs; }

    bool isInProcess() const { return m_inProcess; }
    bool isRegistered() const { return m_registered; }
    void setRegistered(bool registered) { m_registered = registered; }
    // False when the listener lives outside the hub's process and its pipe
    // could not be served: the hub would have no way to reach it.
    bool isReachable() const;

    static QString pipeName(const QString &guid);

signals:
    void sigHandleMessage(ORBMessageID id, QString message);

public slots:
    void slotHandleMessage(ORBMessageID id, QString message);

protected:
    // inProcess: the listener lives in the hub's process and is called
    // directly; otherwise it serves its pipe. guid: the agent of another
    // process's listener takes that listener's guid; others make their own.
    ORBAbstractMessageListener(bool inProcess, QObject *parent, const QString &guid = QString());

private:
    bool m_enabled = true;
    QString m_guid;
    bool m_inProcess;
    bool m_registered = false;
    QList<ORBMessageID> m_messageIDs;
    ORBMessagePipeListener *m_pipeListener = nullptr;
    bool m_pipeServed = false;
};
