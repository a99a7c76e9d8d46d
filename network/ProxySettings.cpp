#include "ProxySettings.h"

#include "EnvironmentProxy.h"
#include "NetworkLog.h"
#include "ProxyPasswordScrambler.h"
#include "ProxyValueNames.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Every worker thread that connects reloads the record; the lock keeps a
// reader from seeing one that another thread is half-way through rewriting.
QMutex s_recordLock;
ProxySettings s_record;

// "host:port" split at its first ":"; false unless both parts are there.
bool splitHostPort(const QString &text, QString *server, QString *port)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    *server = text.left(colon).trimmed();
    *port = text.mid(colon + 1).trimmed();
    return !server->isEmpty() && !port->isEmpty();
}

// The text between "name=" and the next ";" of a list that ends with ";".
QString listEntry(const QString &list, const QString &name)
{
    const int start = list.indexOf(name + QLatin1Char('='), 0, Qt::CaseInsensitive);
    if (start < 0)
        return QString();
    const int from = start + name.size() + 1;
    return list.mid(from, list.indexOf(QLatin1Char(';'), from) - from);
}

// The system proxy text: "host:port", or a list "scheme=host:port;..." of
// which the http entry wins over the socks one. A text with "=" is always
// read as a list, so that "socks=c:1080" never becomes an HTTP proxy named
// "socks=c".
ProxySettings fromSystemText(QString text)
{
    ProxySettings proxy;
    if (!text.contains(QLatin1Char('='))) {
        if (splitHostPort(text, &proxy.server, &proxy.port))
            proxy.type = ProxySettings::ProxyHttp;
        return proxy;
    }
    if (!text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    if (splitHostPort(listEntry(text, QStringLiteral("http")), &proxy.server, &proxy.port))
        proxy.type = ProxySettings::ProxyHttp;
    else if (splitHostPort(listEntry(text, QStringLiteral("socks")), &proxy.server, &proxy.port))
        proxy.type = ProxySettings::ProxySocks5;
    else
        return ProxySettings();
    return proxy;
}

ProxySettings systemProxy(const QUrl &target)
{
    const RegistrySettings internet(ORBRegistryRoots::InternetSettings);
    // Without the Windows switch at all, the desktop's proxy is the
    // environment's, as for every other program on this system.
    if (!internet.contains(ProxyValueNames::ProxyEnable))
        return EnvironmentProxy::forUrl(target);
    if (internet.value(ProxyValueNames::ProxyEnable, 0).toUInt() == 0)
        return ProxySettings();
    return fromSystemText(internet.value(ProxyValueNames::ProxyServer, QString()).toString().trimmed());
}

ProxySettings customProxy(const RegistrySettings &options)
{
    ProxySettings proxy;
    const QVariant type = options.value(ProxyValueNames::ProxyType);
    if (!type.isValid() || type.toUInt() == 0xFFFFFFFFu)
        return proxy;
    proxy.type = type.toUInt() == 0 ? ProxySettings::ProxyHttp : ProxySettings::ProxySocks5;
    proxy.user = options.value(ProxyValueNames::ProxyUser, QString()).toString();
    proxy.password = ProxyPasswordScrambler::unscramble(options.value(ProxyValueNames::ProxyPass, QString()).toString(),
                                                        ProxyPasswordScrambler::key());
    proxy.server = options.value(ProxyValueNames::ProxyServer, QString()).toString().trimmed();
    proxy.port = options.value(ProxyValueNames::ProxyPort, QString()).toString().trimmed();
    return proxy;
}

ProxySettings readProxy(const QUrl &target)
{
    const RegistrySettings options(ORBRegistryRoots::Options);
    const QVariant useProxy = options.value(ProxyValueNames::UseProxy);
    if (!useProxy.isValid() || useProxy.toUInt() == ProxyValueNames::NoProxy)
        return ProxySettings();
    ProxySettings proxy =
        useProxy.toUInt() == ProxyValueNames::SystemProxy ? systemProxy(target) : customProxy(options);
    // A proxy that cannot be reached by its address is no proxy: connect
    // directly, as for any other unusable setting.
    if (proxy.type != ProxySettings::ProxyNone && (proxy.server.isEmpty() || proxy.portNumber() == 0)) {
        qCWarning(lcNetwork) << "proxy setting without a usable server and port; connecting directly";
        return ProxySettings();
    }
    return proxy;
}

} // namespace

ProxySettings ProxySettings::load(const QUrl &target)
{
    ProxySettings proxy = readProxy(target);
    QMutexLocker locker(&s_recordLock);
    s_record = proxy;
    return proxy;
}

ProxySettings ProxySettings::current()
{
    QMutexLocker locker(&s_recordLock);
    return s_record;
}

quint16 ProxySettings::portNumber() const
{
    bool ok = false;
    const uint number = port.toUInt(&ok);
    return ok && number <= 0xFFFF ? quint16(number) : 0;
}

bool ProxySettings::operator==(const ProxySettings &other) const
{
    return type == other.type && server == other.server && port == other.port && user == other.user
           && password == other.password;
}
