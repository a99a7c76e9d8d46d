/*
 * Carries out the script-visible object. Application queries and starts go through the owned
 * application list, and only while the start-work flag is set; login and channel texts are passed
 * on as signals for the frame. The flag is set from outside each time the window object is
 * cleared, so the same object can answer differently after a navigation.
 */
#include "ORBFrameScriptObject.h"

#include "WebChannelLog.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int kMaxChannelTextLength = 4096;
}

ORBFrameScriptObject::ORBFrameScriptObject(QObject *parent) : QObject(parent)
{
}

QString ORBFrameScriptObject::applications()
{
    // Without the flag, every page gets an empty JSON array.
    if (!m_startsApplications)
        return QStringLiteral("[]");
    // Reloaded on each call, so the installed flags follow the current channel list and versions.
    m_applications.reload();
    QJsonArray list;
    for (const ORBStartWorkApplication &application : m_applications.all()) {
        list.append(QJsonObject{{QStringLiteral("name"), application.name},
                                {QStringLiteral("title"), application.title},
                                {QStringLiteral("icon"), application.iconName},
                                {QStringLiteral("version"), application.version},
                                {QStringLiteral("installed"), application.installed}});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

bool ORBFrameScriptObject::openApp(const QString &name)
{
    return m_startsApplications && m_applications.open(name);
}

bool ORBFrameScriptObject::installApp(const QString &name)
{
    return m_startsApplications && m_applications.install(name);
}

QString ORBFrameScriptObject::userName() const
{
    return RegistrySettings(ORBRegistryRoots::Root).value(QStringLiteral("UserName")).toString();
}

void ORBFrameScriptObject::login()
{
    emit loginRequested();
}

void ORBFrameScriptObject::postMsg(const QString &text)
{
    // Texts longer than 4096 characters are dropped with a warning; a text of exactly 4096 still
    // passes.
    if (text.size() > kMaxChannelTextLength) {
        qCWarning(lcWebChannel) << "channel text from a page refused: too long";
        return;
    }
    emit channelText(text);
}
