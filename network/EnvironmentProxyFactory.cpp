/*
 * Answers each Qt proxy query from the environment variables for that request's URL. It returns
 * NoProxy when forUrl gives ProxyNone, and otherwise a single HTTP or SOCKS5 proxy with the parsed
 * host, port and credentials.
 */
#include "EnvironmentProxyFactory.h"

#include "EnvironmentProxy.h"

QList<QNetworkProxy> EnvironmentProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    const ProxySettings settings = EnvironmentProxy::forUrl(query.url());
    if (settings.type == ProxySettings::ProxyNone)
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    QNetworkProxy proxy(settings.type == ProxySettings::ProxySocks5 ? QNetworkProxy::Socks5Proxy
                                                                      : QNetworkProxy::HttpProxy,
                        settings.server, settings.portNumber(), settings.user, settings.password);
    return {proxy};
}
