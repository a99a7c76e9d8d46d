#pragma once

#include <QNetworkProxyFactory>

// Qt requests through the environment's proxy (EnvironmentProxy), chosen per
// request so that no_proxy and the per-scheme variables apply.
class EnvironmentProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};
