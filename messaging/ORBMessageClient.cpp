/*
 * Sends control commands to the hub's hidden window and records why a call failed, per thread.
 * Each command is sent as copy-data tagged with its number, carrying UTF-8 text with a trailing
 * zero byte. A listener in the hub's own process is named to the hub by its address. Any other
 * listener is registered by a JSON text holding its guid and identifiers. Publishing and
 * registering from outside first check the hub's mutex, so they skip the window search when no hub
 * runs.
 */
#include "ORBMessageClient.h"

#include "ORBAbstractMessageListener.h"
#include "ORBMessageCenter.h"
#include "core/ORBDebugUtils.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBWindowUtils.h"
#include "platform/NativeWindows.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace ORBMessageClient {

namespace {

// Per thread, so a failure on one thread cannot replace the text another thread's caller reads.
thread_local QString t_lastFailure;

// The hub's window, as last found. Windows are listed in creation order and
// the hub's keeps its property while it lives, so while this one lives it is
// still the first that a search would find: publishing skips the search.
std::atomic<WindowHandle> g_hubWindow {0};

// The cached handle is tried first; only a NoWindow answer triggers a fresh search, whose result
// replaces the cache.
SendResult sendToHub(const WindowMessage &message, int timeoutMs)
{
    WindowHandle window = g_hubWindow.load();
    if (window) {
        const SendResult sent = NativeWindows::send(window, message, timeoutMs);
        if (sent.status != SendResult::NoWindow)
            return sent;
    }
    // A failed search stores null too, so the next call searches again.
    window = FindWindowByProp(ControlWindowProperty);
    g_hubWindow = window;
    if (!window)
        return {SendResult::NoWindow, 0};
    return NativeWindows::send(window, message, timeoutMs);
}

// Returns false so callers can end with return fail(...).
bool fail(const QString &trace)
{
    t_lastFailure = trace;
    ORBDebugUtils::traceLog(trace);
    return false;
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool hubRuns()
{
    return ORBMutexUtils::mutexExists(HubMutexName);
}

} // namespace

QString lastFailure()
{
    return t_lastFailure;
}

bool sendToCenter(int command, const QString &text, int timeoutMs)
{
    QByteArray bytes = text.toUtf8();
    // The receiver cuts the text at its first zero byte, or takes all of it if there is none.
    bytes.append('\0');
    const SendResult sent = sendToHub(WindowMessage::copyData(quint64(command), bytes), timeoutMs);
    if (sent.status == SendResult::NoWindow)
        return fail(QStringLiteral("MessageCenter not find listen handle:") + text);
    // Success needs both delivery and a non-zero answer; anything else only sets lastFailure,
    // without a trace log.
    if (sent.delivered() && sent.result != 0)
        return true;
    t_lastFailure = sent.delivered() ? QStringLiteral("MessageCenter refused command %1").arg(command)
                                     : QStringLiteral("MessageCenter did not answer command %1").arg(command);
    return false;
}

bool sendMessage(const ORBMessageID &id, const QString &body)
{
    if (!hubRuns())
        return fail(QStringLiteral("MessageCenter is not Running:") + body);
    const QJsonObject message{{QStringLiteral("ORBMessageID"), id},
                              {QStringLiteral("ORBMessageBody"), body},
                              {QStringLiteral("ORBMessageSendType"), 2}};
    return sendToCenter(SendMessage, compactJson(message), TimeoutMs);
}

bool registerListener(ORBAbstractMessageListener *listener)
{
    bool registered = false;
    // Both the hub's presence in this process and the listener's own flag are required. The hub
    // learns the address first, because it ignores RegisterInProcess for an address it was not
    // given.
    if (ORBMessageCenter *center = ORBMessageCenter::instance(); center && listener->isInProcess()) {
        center->acceptInProcessListener(listener);
        registered = sendToCenter(RegisterInProcess, ORBMessageCenter::addressText(listener), TimeoutMs);
    } else if (!hubRuns()) {
        return fail(QStringLiteral("MessageCenter is not Running:") + listener->guid());
    } else {
        QString ids;
        // Each identifier is followed by a semicolon, e.g. 120 and 301 give "120;301;".
        for (ORBMessageID id : listener->messageIDs())
            ids += QString::number(id) + QLatin1Char(';');
        const QJsonObject registration{{QStringLiteral("ORBMessageIDList"), ids},
                                       {QStringLiteral("ORBListenerGuid"), listener->guid()}};
        registered = sendToCenter(RegisterListener, compactJson(registration), TimeoutMs);
    }
    // The flag is set only when the hub accepted the registration.
    if (registered)
        listener->setRegistered(true);
    return registered;
}

void unregisterListener(ORBAbstractMessageListener *listener)
{
    if (ORBMessageCenter::instance() && listener->isInProcess())
        sendToCenter(UnregisterInProcess, ORBMessageCenter::addressText(listener), TimeoutMs);
    else if (hubRuns())
        sendToCenter(UnregisterListener, listener->guid(), TimeoutMs);
    // Marked unregistered even when no hub runs or the command fails.
    listener->setRegistered(false);
}

bool addMessageID(ORBAbstractMessageListener *listener, ORBMessageID id)
{
    // No running check here: with no hub window, sendToCenter fails with a NoWindow trace.
    const QJsonObject addition{{QStringLiteral("ORBMessageID"), id},
                               {QStringLiteral("ORBListenerGuid"), listener->guid()}};
    return sendToCenter(AddMessageID, compactJson(addition), TimeoutMs);
}

} // namespace ORBMessageClient
