/*
 * Assembles raw HTTP/1.1 request headers as text for a socket client: a GET, a plain POST, a SOAP
 * 1.1 POST and a multipart form POST. hostLine and postLines supply the shared pieces, and each
 * public function closes its block with the empty line that ends the header section, so the body
 * can follow directly.
 */
#include "WebRequestHeaders.h"

namespace WebRequestHeaders {

namespace {

QString hostLine(const QString &host, quint16 port)
{
    // The port is always written, even 80: host "svc" with port 80 gives "Host:svc:80\r\n".
    return QStringLiteral("Host:") + host + QLatin1Char(':') + QString::number(port) + QStringLiteral("\r\n");
}

QString postLines(const QString &target, const QString &host, quint16 port, const QString &contentType,
                  qint64 contentLength)
{
    // The block stops after Content-Length without the closing blank line, so post and soap11 can
    // add lines before ending the header section.
    return QStringLiteral("POST ") + target + QStringLiteral(" HTTP/1.1\r\n") + hostLine(host, port)
        + QStringLiteral("User-Agent: ") + UserAgent + QStringLiteral("\r\n")
        + QStringLiteral("Accept-Language: ") + AcceptLanguage + QStringLiteral("\r\n")
        + QStringLiteral("Accept-Encoding: gzip, deflate\r\n")
        + QStringLiteral("Connection: keep-alive\r\n")
        + QStringLiteral("Content-Type: ") + contentType + QStringLiteral("\r\n")
        + QStringLiteral("Content-Length:") + QString::number(contentLength) + QStringLiteral("\r\n");
}

} // namespace

QString get(const QString &path, const QString &query, const QString &host, quint16 port)
{
    // Path and query are joined as given, with no separator added: "/a" and "?x=1" give "GET
    // /a?x=1 HTTP/1.1".
    return QStringLiteral("GET ") + path + query + QStringLiteral(" HTTP/1.1\r\n") + hostLine(host, port)
        + QStringLiteral("User-Agent: ") + UserAgent + QStringLiteral("\r\n")
        + QStringLiteral("Accept-Language: ") + AcceptLanguage + QStringLiteral("\r\n")
        + QStringLiteral("Connection: keep-alive\r\n\r\n");
}

QString post(const QString &target, const QString &host, quint16 port, const QString &contentType,
             qint64 contentLength)
{
    // Only the closing blank line is added to the shared POST lines.
    return postLines(target, host, port, contentType, contentLength) + QStringLiteral("\r\n");
}

QString soap11(const QString &target, const QString &host, quint16 port, const QString &contentType,
               qint64 contentLength, const QString &soapAction)
{
    // The action is wrapped in double quotes here, so callers pass it unquoted.
    return postLines(target, host, port, contentType, contentLength) + QStringLiteral("SOAPAction: \"")
        + soapAction + QStringLiteral("\"\r\n\r\n");
}

QString multipart(const QString &path, const QString &host, quint16 port, const QString &referer,
                  const QString &boundary, qint64 contentLength)
{
    // Under the multipart/form-data rules, the boundary must match the one that separates the
    // body's parts, and contentLength counts the body's bytes.
    return QStringLiteral("POST ") + path + QStringLiteral(" HTTP/1.1\r\n") + hostLine(host, port)
        + QStringLiteral("Accept: application/x-ms-application, image/jpeg, application/xaml+xml, image/gif, "
                         "image/pjpeg, application/x-ms-xbap, */*\r\n")
        + QStringLiteral("Referer: ") + referer + QStringLiteral("\r\n")
        + QStringLiteral("User-Agent: ") + UserAgent + QStringLiteral("\r\n")
        + QStringLiteral("Accept-Language: ") + AcceptLanguage + QStringLiteral("\r\n")
        + QStringLiteral("Content-Type: multipart/form-data; boundary=") + boundary + QStringLiteral("\r\n")
        + QStringLiteral("Accept-Encoding: gzip, deflate\r\n")
        + QStringLiteral("Connection: keep-alive\r\n")
        + QStringLiteral("Content-Length:") + QString::number(contentLength) + QStringLiteral("\r\n\r\n");
}

} // namespace WebRequestHeaders
