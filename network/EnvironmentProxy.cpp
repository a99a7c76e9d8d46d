/*
 * Turns the proxy environment variables into a ProxySettings for one target address. forUrl checks
 * the target host against no_proxy first, so a listed host connects directly even when all_proxy
 * is set. It then takes https_proxy for https targets or http_proxy otherwise, and falls back to
 * all_proxy. parse keeps only http, https and socks schemes that name a host. variable reads each
 * name trimmed and prefers the lower-case spelling.
 */
#include "EnvironmentProxy.h"

#include <QtGlobal>

namespace EnvironmentProxy {

namespace {

QString variable(const char *lowerName, const char *upperName)
{
    QString text = qEnvironmentVariable(lowerName).trimmed();
    if (text.isEmpty() && upperName)
        text = qEnvironmentVariable(upperName).trimmed();
    return text;
}

} // namespace

ProxySettings parse(const QString &text)
{
    ProxySettings proxy;
    if (text.isEmpty())
        return proxy;
    const QUrl url = QUrl(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    const QString scheme = url.scheme().toLower();
    quint16 defaultPort = 0;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        proxy.type = ProxySettings::ProxyHttp;
        defaultPort = 80;
    } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")
               || scheme == QLatin1String("socks")) {
        proxy.type = ProxySettings::ProxySocks5;
        defaultPort = 1080;
    }
    if (proxy.type == ProxySettings::ProxyNone || !url.isValid() || url.host().isEmpty())
        return ProxySettings();
    proxy.server = url.host();
    proxy.port = QString::number(url.port(defaultPort));
    proxy.user = url.userName(QUrl::FullyDecoded);
    proxy.password = url.password(QUrl::FullyDecoded);
    return proxy;
}

bool bypasses(const QString &noProxy, const QString &host)
{
    const QString name = host.toLower();
    if (name.isEmpty())
        return false;
    const QStringList entries = noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString entry : entries) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        // A port in the entry does not narrow it here: the choice is per host.
        const int colon = entry.lastIndexOf(QLatin1Char(':'));
        // An entry loses its port only when it has exactly one colon and no bracket. So
        // "example.org:8080" becomes "example.org", while "::1" keeps all of its colons.
        if (colon > 0 && !entry.contains(QLatin1Char(']')) && entry.count(QLatin1Char(':')) == 1)
            entry.truncate(colon);
        while (entry.startsWith(QLatin1Char('*')) || entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (name == entry || name.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

ProxySettings forUrl(const QUrl &target)
{
    if (bypasses(variable("no_proxy", "NO_PROXY"), target.host()))
        return ProxySettings();
    QString text;
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        text = variable("https_proxy", "HTTPS_PROXY");
    else
        text = variable("http_proxy", nullptr);
    if (text.isEmpty())
        text = variable("all_proxy", "ALL_PROXY");
    return parse(text);
}

} // namespace EnvironmentProxy
