#pragma once

#include <QString>

// The header blocks the socket client sends, each ending with the blank
// line. Services and proxies of the maker's have always seen exactly these
// lines, "Host:" and "Content-Length:" without a blank after the colon
// included, so they are kept byte for byte.
namespace WebRequestHeaders {

inline const QString UserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0");
inline const QString AcceptLanguage = QStringLiteral("zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3");

// query is "" or "?" followed by the parameters.
QString get(const QString &path, const QString &query, const QString &host, quint16 port);
QString post(const QString &target, const QString &host, quint16 port, const QString &contentType,
             qint64 contentLength);
// The post header with the SOAPAction line of SOAP 1.1: the namespace
// followed by the method name, in double quotes.
QString soap11(const QString &target, const QString &host, quint16 port, const QString &contentType,
               qint64 contentLength, const QString &soapAction);
QString multipart(const QString &path, const QString &host, quint16 port, const QString &referer,
                  const QString &boundary, qint64 contentLength);

} // namespace WebRequestHeaders
