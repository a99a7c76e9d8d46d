#pragma once

#include <QNetworkProxy>

// The proxy of the workbench's Qt network requests, from the same registry
// values as ProxySettings but with the Qt reader's own rules. Built once at
// start-up; a change of the options takes effect at the next start.
namespace ORBApplicationProxy {

enum Source {
    NoProxy,     // "UseProxy" 0 or missing
    Configured,  // "UseProxy" set: proxy holds the proxy (a default one when no server is known)
    Environment, // the system proxy was chosen but the desktop's is the environment's
};

Source build(QNetworkProxy *proxy);
// Builds and installs the result application-wide: a fixed proxy with
// QNetworkProxy::setApplicationProxy, the environment through a proxy factory
// that honours no_proxy per request. Nothing is changed for NoProxy.
void install();

} // namespace ORBApplicationProxy
