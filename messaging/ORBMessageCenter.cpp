/*
 * Routes messages between listeners by identifier. Control messages arrive in slotRecieveMsg
 * through the control listener. They register out-of-process listeners as agents keyed by guid,
 * map in-process listeners found by their address text, add identifiers, and dispatch JSON
 * messages to every enabled listener mapped to an identifier. m_listeners is a multimap from
 * identifier to listener that never holds the same pair twice. removeListener drops all of a
 * listener's pairs and deletes its agent later; a listener's destruction or an agent's gone signal
 * triggers it.
 */
#include "ORBMessageCenter.h"

#include "ORBAbstractMessageListener.h"
#include "ORBMessageClient.h"
#include "ORBMessageControlListener.h"
#include "ORBOutProcessListenerAgent.h"
#include "core/ORBDebugUtils.h"
#include "core/ORBMutexUtils.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

ORBMessageCenter *g_instance = nullptr;

std::optional<QJsonObject> parseObject(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

ORBMessageCenter::ORBMessageCenter(QObject *parent) : QObject(parent), m_mutex(std::make_unique<ORBMutexUtils>())
{
    registerORBMessageIDMetaType();
    // When the hub's named mutex already exists, this centre logs that and carries on without
    // creating one.
    if (ORBMutexUtils::mutexExists(ORBMessageClient::HubMutexName))
        ORBDebugUtils::traceLog(QStringLiteral("ORBMessageCenter is already running"));
    else
        m_mutex->createMutex(ORBMessageClient::HubMutexName);
    // The first centre constructed becomes instance(); later ones do not replace it.
    if (!g_instance)
        g_instance = this;
    m_controlListener = new ORBMessageControlListener();
    // A direct connection, so result is written on the sender's thread before the emitting call
    // returns.
    connect(m_controlListener, &ORBMessageControlListener::signalRecieveMsg, this, &ORBMessageCenter::slotRecieveMsg,
            Qt::DirectConnection);
}

ORBMessageCenter::~ORBMessageCenter()
{
    delete m_controlListener;
    qDeleteAll(m_agents);
    if (g_instance == this)
        g_instance = nullptr;
}

ORBMessageCenter *ORBMessageCenter::instance()
{
    return g_instance;
}

QString ORBMessageCenter::addressText(IORBMessageListener *listener)
{
    // The pointer as a decimal number; mapInProcess and unmapInProcess match their text against
    // these stored strings.
    return QString::number(reinterpret_cast<quintptr>(listener));
}

QStringList ORBMessageCenter::guidsFor(ORBMessageID id) const
{
    QStringList guids;
    // Gives one guid per listener mapped to the identifier, in the multimap's order.
    const auto range = m_listeners.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        guids.append(it->second->guid());
    return guids;
}

void ORBMessageCenter::acceptInProcessListener(IORBMessageListener *listener)
{
    if (m_inProcessListeners.contains(listener))
        return;
    // The address text is stored now, so a later lookup compares strings and never turns text back
    // into a pointer.
    m_inProcessListeners.insert(listener, addressText(listener));
    // A listener destroyed without unregistering must not stay behind as a
    // dangling entry.
    connect(listener->object(), &QObject::destroyed, this, [this, listener] {
        removeListener(listener);
        m_inProcessListeners.remove(listener);
    });
}

// Every branch sets result, and an unknown control code counts as handled.
void ORBMessageCenter::slotRecieveMsg(int nMsg, QString strMsgData, bool &result)
{
    ORBDebugUtils::traceLog(QStringLiteral("MessageCenter Slot Msg") + strMsgData);
    switch (nMsg) {
    case ORBMessageClient::RegisterListener:
        result = registerAgent(strMsgData);
        break;
    case ORBMessageClient::UnregisterListener:
        removeListener(findByGuid(strMsgData));
        result = true;
        break;
    case ORBMessageClient::EnableListener:
    case ORBMessageClient::DisableListener:
        if (auto *listener = dynamic_cast<ORBAbstractMessageListener *>(findByGuid(strMsgData)))
            listener->setEnabled(nMsg == ORBMessageClient::EnableListener);
        result = true;
        break;
    case ORBMessageClient::SendMessage:
        result = dispatch(strMsgData);
        break;
    case ORBMessageClient::AddMessageID:
        result = addMessageID(strMsgData);
        break;
    case ORBMessageClient::RegisterInProcess:
        result = mapInProcess(strMsgData);
        break;
    case ORBMessageClient::UnregisterInProcess:
        result = unmapInProcess(strMsgData);
        break;
    default:
        result = true;
        break;
    }
}

bool ORBMessageCenter::registerAgent(const QString &text)
{
    const std::optional<QJsonObject> object = parseObject(text);
    // Expects an object with a non-empty string "ORBListenerGuid" and a string "ORBMessageIDList";
    // anything else is refused with false.
    if (!object || !object->value(QLatin1String("ORBMessageIDList")).isString()
        || !object->value(QLatin1String("ORBListenerGuid")).isString())
        return false;
    const QString guid = object->value(QLatin1String("ORBListenerGuid")).toString();
    if (guid.isEmpty())
        return false;
    // An existing agent for the guid is reused, so a repeated registration only adds identifiers.
    ORBOutProcessListenerAgent *&agent = m_agents[guid];
    if (!agent) {
        agent = new ORBOutProcessListenerAgent(guid);
        // Each message to a listener that died would otherwise hold this
        // thread through every attempt of its pipe sender.
        connect(agent, &ORBOutProcessListenerAgent::sigListenerGone, this,
                [this](ORBOutProcessListenerAgent *gone) { removeListener(gone); });
    }
    // For example, "3; 7;x" maps 3 and 7 and skips x. A list with no number at all still returns
    // true.
    const QStringList ids = object->value(QLatin1String("ORBMessageIDList")).toString().split(QLatin1Char(';'));
    for (const QString &part : ids) {
        bool ok = false;
        const ORBMessageID id = part.trimmed().toInt(&ok);
        if (ok) {
            agent->addMessageID(id);
            map(id, agent);
        }
    }
    return true;
}

bool ORBMessageCenter::removeListener(IORBMessageListener *listener)
{
    if (!listener)
        return false;
    // erase returns the next iterator, which keeps the walk valid while pairs are removed.
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        if (it->second == listener)
            it = m_listeners.erase(it);
        else
            ++it;
    }
    const QString guid = listener->guid();
    // Only the agent whose map entry is this very listener is removed. deleteLater keeps it alive
    // until control returns to the event loop.
    if (ORBOutProcessListenerAgent *agent = m_agents.value(guid); agent == listener) {
        m_agents.remove(guid);
        agent->deleteLater();
    }
    return true;
}

bool ORBMessageCenter::dispatch(const QString &text)
{
    const std::optional<QJsonObject> object = parseObject(text);
    // The identifier must be a JSON number; a missing body is sent as an empty string.
    if (!object || !object->value(QLatin1String("ORBMessageID")).isDouble())
        return false;
    const ORBMessageID id = object->value(QLatin1String("ORBMessageID")).toInt();
    const QString body = object->value(QLatin1String("ORBMessageBody")).toString();
    const auto range = m_listeners.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        // Disabled listeners are skipped, and true is returned even when no listener is mapped.
        if (it->second->isEnabled())
            it->second->postMessage(id, body);
    }
    return true;
}

bool ORBMessageCenter::addMessageID(const QString &text)
{
    const std::optional<QJsonObject> object = parseObject(text);
    if (!object || !object->value(QLatin1String("ORBMessageID")).isDouble()
        || !object->value(QLatin1String("ORBListenerGuid")).isString())
        return false;
    IORBMessageListener *listener = findByGuid(object->value(QLatin1String("ORBListenerGuid")).toString());
    const ORBMessageID id = object->value(QLatin1String("ORBMessageID")).toInt();
    // An unknown guid or an identifier that is already mapped changes nothing, yet the call still
    // counts as handled.
    if (listener && !isMapped(id, listener)) {
        // An unregistered listener also notes the identifier itself, which for it only appends to
        // its own list.
        if (auto *abstract = dynamic_cast<ORBAbstractMessageListener *>(listener); abstract && !abstract->isRegistered())
            abstract->addMessageID(id);
        map(id, listener);
    }
    return true;
}

bool ORBMessageCenter::mapInProcess(const QString &text)
{
    // An address never handed to acceptInProcessListener, or one that is not an
    // ORBAbstractMessageListener, is ignored.
    auto *listener = dynamic_cast<ORBAbstractMessageListener *>(findByAddress(text));
    if (!listener)
        return true;
    for (ORBMessageID id : listener->messageIDs())
        map(id, listener);
    return true;
}

bool ORBMessageCenter::unmapInProcess(const QString &text)
{
    removeListener(findByAddress(text));
    return true;
}

IORBMessageListener *ORBMessageCenter::findByGuid(const QString &guid) const
{
    // Agents are looked up by key first; in-process listeners are then searched one by one.
    if (ORBOutProcessListenerAgent *agent = m_agents.value(guid))
        return agent;
    for (auto it = m_inProcessListeners.cbegin(); it != m_inProcessListeners.cend(); ++it) {
        if (it.key()->guid() == guid)
            return it.key();
    }
    return nullptr;
}

IORBMessageListener *ORBMessageCenter::findByAddress(const QString &text) const
{
    // Only addresses of listeners this hub was handed count: a number from
    // another process is never taken for an object.
    for (auto it = m_inProcessListeners.cbegin(); it != m_inProcessListeners.cend(); ++it) {
        if (it.value() == text)
            return it.key();
    }
    return nullptr;
}

bool ORBMessageCenter::isMapped(ORBMessageID id, IORBMessageListener *listener) const
{
    const auto range = m_listeners.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == listener)
            return true;
    }
    return false;
}

void ORBMessageCenter::map(ORBMessageID id, IORBMessageListener *listener)
{
    // Keeps each identifier-listener pair unique, so dispatch posts each message to a listener
    // only once.
    if (!isMapped(id, listener))
        m_listeners.emplace(id, listener);
}
