#include "ORBKeyedLinks.h"

#include "AccountLog.h"
#include "core/ORBServiceHosts.h"
#include "platform/RegistrySettings.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace ORBKeyedLinks {

namespace {

// Caps each wait on xdg-mime, so a hung query holds the caller for at most about four seconds.
constexpr int XdgMimeTimeoutMs = 2000;

const QString ProtocolCommandKey = QStringLiteral("HKEY_CLASSES_ROOT\\Tencent\\shell\\open\\command");

bool desktopKnowsProtocol()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/tencent")});
    if (!query.waitForFinished(XdgMimeTimeoutMs)) {
        query.kill();
        // Waits again after the kill so that the process has ended before the QProcess object is
        // destroyed.
        query.waitForFinished(XdgMimeTimeoutMs);
        return false;
    }
    // xdg-mime prints the handler's desktop file, so empty output means there is no handler.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool isQQProtocolRegistered()
{
    const QString command = RegistrySettings(ProtocolCommandKey).value(QStringLiteral("Default"), QString()).toString();
    // The registry is checked first, so xdg-mime only starts when no command is recorded there.
    return !command.trimmed().isEmpty() || desktopKnowsProtocol();
}

QString address(const QString &key)
{
    // The protocol check is not cached; every call repeats it and may start xdg-mime again.
    if (key == GroupKey)
        return isQQProtocolRegistered()
                   ? QStringLiteral("tencent://groupwpa/?subcmd=all&param=orb-community")
                   : ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QStringLiteral("/pages/service/?topic=group"));
    if (key == FeedbackKey)
        return isQQProtocolRegistered()
                   ? QStringLiteral("tencent://message/?uin=orb-feedback&Site=orb&Menu=yes")
                   : ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QStringLiteral("/pages/service/?topic=feedback"));
    return {};
}

QString sitePage(const QString &name)
{
    return ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QStringLiteral("/pages/") + name + QLatin1Char('/'));
}

bool openAddress(const QString &address)
{
    const QUrl url(address);
    // A malformed or empty address opens nothing and reports false.
    if (!url.isValid() || url.isEmpty())
        return false;
    if (QDesktopServices::openUrl(url))
        return true;
    qCInfo(lcAccount) << "no handler for" << url.scheme() << "links; trying the browser program";
    // startDetached only reports whether the program started, not whether the page opened.
    return QProcess::startDetached(QStringLiteral("x-www-browser"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace ORBKeyedLinks
