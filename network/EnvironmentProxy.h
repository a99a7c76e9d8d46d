#pragma once

#include "ProxySettings.h"

#include <QUrl>

// The desktop's proxy on Linux, as every program there reads it: the
// variables https_proxy (for https addresses), http_proxy (for http) and
// all_proxy (for both, when the first is not set), each "[scheme://]
// [user[:password]@]host[:port]" with the schemes http, socks5 or socks5h;
// no_proxy lists hosts and domains reached directly ("*" for all).
// Lower-case names first, then upper-case ones, except HTTP_PROXY, which a
// web server may set from a request header.
namespace EnvironmentProxy {

// The proxy for target; ProxyNone when no variable applies or its text is
// not a usable proxy address.
ProxySettings forUrl(const QUrl &target);
// Whether the no_proxy text names host.
bool bypasses(const QString &noProxy, const QString &host);
// One variable's text as a proxy; ProxyNone when it is not usable.
ProxySettings parse(const QString &text);

} // namespace EnvironmentProxy
