#pragma once

#include "TransferSettings.h"
#include "network/ProxySettings.h"

#include <QByteArray>
#include <curl/curl.h>

#include <memory>

// What every transfer of the library has in common: the connect time-out,
// TLS checks, the schemes it speaks, redirects and the workbench's proxy. The
// stall time-out is a StallGuard's.
namespace CurlSetup {

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// A new handle with the common options; null when libcurl cannot make one.
// Redirects are followed only when asked (GETs), up to MaxRedirects, and
// never to another scheme than http or https.
EasyHandle create(const QByteArray &url, const TransferSettings &settings, const ProxySettings &proxy,
                  bool followRedirects);
// The address as libcurl takes it (percent-encoded); empty unless text is an
// http or https URL with a host.
QByteArray webAddress(const QString &text);
// "http://host:port" or "socks5h://host:port" (the proxy resolves names, as
// the workbench's own sockets let it); empty for a direct connection.
QByteArray proxyAddress(const ProxySettings &proxy);

} // namespace CurlSetup
