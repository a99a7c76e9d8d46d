#pragma once

#include "ORBMessageID.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class IORBMessageListener;
class ORBMessageControlListener;
class ORBMutexUtils;
class ORBOutProcessListenerAgent;

// The publish-and-subscribe hub of the workbench and the maker's other
// processes. It lives in the workbench's process and is reached through its
// hidden control window; listeners of this process are called through queued
// signals, listeners of other processes through their agents' pipes.
class ORBMessageCenter : public QObject
{
    Q_OBJECT
public:
    explicit ORBMessageCenter(QObject *parent = nullptr);
    ~ORBMessageCenter() override;

    // The hub of this process, or null.
    static ORBMessageCenter *instance();

    // Lets a listener of this process be named by its address in the
    // in-process commands; an address the hub was not given is ignored.
    void acceptInProcessListener(IORBMessageListener *listener);

    static QString addressText(IORBMessageListener *listener);

    // The guids of the listeners an identifier reaches, in delivery order.
    QStringList guidsFor(ORBMessageID id) const;

public slots:
    void slotRecieveMsg(int nMsg, QString strMsgData, bool &result);

private:
    bool registerAgent(const QString &text);
    bool removeListener(IORBMessageListener *listener);
    bool dispatch(const QString &text);
    bool addMessageID(const QString &text);
    bool mapInProcess(const QString &text);
    bool unmapInProcess(const QString &text);

    IORBMessageListener *findByGuid(const QString &guid) const;
    IORBMessageListener *findByAddress(const QString &text) const;
    bool isMapped(ORBMessageID id, IORBMessageListener *listener) const;
    void map(ORBMessageID id, IORBMessageListener *listener);

    // One identifier may have many listeners and one listener many
    // identifiers; listeners of one identifier are served in the order they
    // were mapped.
    std::multimap<ORBMessageID, IORBMessageListener *> m_listeners;
    QHash<QString, ORBOutProcessListenerAgent *> m_agents;
    QHash<IORBMessageListener *, QString> m_inProcessListeners;
    std::unique_ptr<ORBMutexUtils> m_mutex;
    ORBMessageControlListener *m_controlListener = nullptr;
};
