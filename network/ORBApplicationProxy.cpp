/*
 * Builds a QNetworkProxy for Qt's own requests from the registry's proxy options. build returns a
 * Source that decides what install does. A UseProxy of 0 stops at NoProxy. The system choice reads
 * the Internet Settings key and falls to Environment when ProxyEnable is absent. Any other choice
 * reads server, port, credentials and type from the Options key. fill changes the proxy only when
 * there is a server and a usable port, so a Configured result may still hold a default
 * QNetworkProxy.
 */
#include "ORBApplicationProxy.h"

#include "EnvironmentProxyFactory.h"
#include "ProxyPasswordScrambler.h"
#include "ProxyValueNames.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

namespace ORBApplicationProxy {

namespace {

struct QtProxyRecord
{
    int type = 0; // 0 HTTP, anything else SOCKS5: the stored "ProxyType"
    QString server;
    QString port;
    QString user;
    QString password;
};

// The first entry of the system list that is not for ftp: "host:port" or
// "scheme=host:port".
QtProxyRecord fromSystemText(const QString &text)
{
    QtProxyRecord record;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        // The entry is skipped when "ftp" appears anywhere in it, not only in its scheme.
        if (entry.contains(QLatin1String("ftp"), Qt::CaseInsensitive))
            continue;
        const int equals = entry.indexOf(QLatin1Char('='));
        // With no "=", equals is -1, so the colon search and the server both start at index 0.
        // "proxy:8080" and "http=proxy:8080" both give server "proxy" and port "8080".
        const int colon = entry.indexOf(QLatin1Char(':'), equals + 1);
        const int end = colon < 0 ? entry.size() : colon;
        record.server = entry.mid(equals + 1, end - equals - 1).trimmed();
        record.port = colon < 0 ? QString() : entry.mid(colon + 1).trimmed();
        record.type = entry.contains(QLatin1String("socks"), Qt::CaseInsensitive) ? 1 : 0;
        break;
    }
    return record;
}

QtProxyRecord fromOptions(const RegistrySettings &options)
{
    QtProxyRecord record;
    record.server = options.value(ProxyValueNames::ProxyServer, QString()).toString().trimmed();
    record.port = options.value(ProxyValueNames::ProxyPort, QString()).toString().trimmed();
    record.user = options.value(ProxyValueNames::ProxyUser, QString()).toString();
    record.password = ProxyPasswordScrambler::unscramble(options.value(ProxyValueNames::ProxyPass, QString()).toString(),
                                                         ProxyPasswordScrambler::key());
    record.type = options.value(ProxyValueNames::ProxyType, 0).toInt();
    return record;
}

void fill(const QtProxyRecord &record, QNetworkProxy *proxy)
{
    if (record.server.isEmpty())
        return;
    bool portOk = true;
    // An empty port is allowed and leaves Qt's default port. A port such as "abc" or "70000"
    // leaves the proxy untouched.
    const uint port = record.port.isEmpty() ? 0 : record.port.toUInt(&portOk);
    // An unusable port makes the whole proxy unusable, as on the socket path.
    if (!portOk || port > 0xFFFF)
        return;
    proxy->setType(record.type != 0 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy);
    proxy->setHostName(record.server);
    if (!record.port.isEmpty())
        proxy->setPort(quint16(port));
    if (!record.user.isEmpty())
        proxy->setUser(record.user);
    if (!record.password.isEmpty())
        proxy->setPassword(record.password);
}

} // namespace

Source build(QNetworkProxy *proxy)
{
    *proxy = QNetworkProxy();
    // The proxy was reset just above, so NoProxy, Environment and a Configured result without a
    // server all leave it a default QNetworkProxy.
    const RegistrySettings options(ORBRegistryRoots::Options);
    const int useProxy = options.value(ProxyValueNames::UseProxy, 0).toInt();
    if (useProxy == ProxyValueNames::NoProxy)
        return NoProxy;
    QtProxyRecord record;
    if (useProxy == ProxyValueNames::SystemProxy) {
        const RegistrySettings internet(ORBRegistryRoots::InternetSettings);
        if (!internet.contains(ProxyValueNames::ProxyEnable))
            return Environment;
        // When ProxyEnable is present but false, the record stays empty, and build still returns
        // Configured with a default proxy.
        if (internet.value(ProxyValueNames::ProxyEnable, false).toBool())
            record = fromSystemText(internet.value(ProxyValueNames::ProxyServer, QString()).toString());
    } else {
        record = fromOptions(options);
    }
    fill(record, proxy);
    return Configured;
}

void install()
{
    QNetworkProxy proxy;
    switch (build(&proxy)) {
    case NoProxy:
        break;
    case Configured:
        QNetworkProxy::setApplicationProxy(proxy);
        break;
    case Environment:
        // Qt takes ownership of the factory, which then answers each request on its own.
        QNetworkProxyFactory::setApplicationProxyFactory(new EnvironmentProxyFactory);
        break;
    }
}

} // namespace ORBApplicationProxy
