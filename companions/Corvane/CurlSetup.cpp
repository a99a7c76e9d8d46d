/*
 * Builds libcurl easy handles with the library's common options and turns user texts into
 * addresses libcurl accepts. create runs curl_global_init once per process before making a handle.
 * It then sets the time-outs, TLS checks, schemes, redirects and proxy. webAddress and
 * proxyAddress produce the strings that it and its callers pass in.
 */
#include "CurlSetup.h"

#include <QUrl>

#include <mutex>

namespace CurlSetup {

namespace {

void initialiseOnce()
{
    static std::once_flag once;
    // call_once makes the global init run exactly once, even when several threads create their
    // first handles at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

QByteArray webAddress(const QString &text)
{
    // Surrounding spaces are dropped before parsing.
    const QUrl parsed(text.trimmed());
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QByteArray();
    return parsed.toEncoded();
}

QByteArray proxyAddress(const ProxySettings &proxy)
{
    if (proxy.type == ProxySettings::ProxyNone)
        return QByteArray();
    QByteArray host = proxy.server.toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    const char *scheme = proxy.type == ProxySettings::ProxySocks5 ? "socks5h://" : "http://";
    return scheme + host + ':' + QByteArray::number(proxy.portNumber());
}

EasyHandle create(const QByteArray &url, const TransferSettings &settings, const ProxySettings &proxy,
                  bool followRedirects)
{
    initialiseOnce();
    EasyHandle handle(curl_easy_init());
    CURL *easy = handle.get();
    if (!easy)
        return handle;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // Transfers run on several threads (callers' threads and background tasks), so libcurl must
    // not use signals for its time-outs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Limits the scheme of the first request too, not only of redirects.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Corvane/1.0");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // A status of 400 or more makes the transfer fail with CURLE_HTTP_RETURNED_ERROR instead of
    // delivering the error body.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    if (followRedirects) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(TransferSettings::MaxRedirects));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    // An empty proxy also keeps libcurl from reading proxy variables of its
    // own: the workbench's settings already chose.
    const QByteArray address = proxyAddress(proxy);
    curl_easy_setopt(easy, CURLOPT_PROXY, address.constData());
    // Credentials are set only when a proxy is in use and a user is configured.
    if (!address.isEmpty() && !proxy.user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
    }
    return handle;
}

} // namespace CurlSetup
