/*
 * Splits an http URL into host, port, full path, service path and method name, or returns nothing
 * when the text falls outside the accepted form.
 */
#include "WebServiceUrl.h"

std::optional<WebServiceUrl> WebServiceUrl::parse(const QString &url)
{
    if (url.contains(QLatin1Char('\r')) || url.contains(QLatin1Char('\n')))
        return std::nullopt;
    const QLatin1String prefix("http://");
    if (!url.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;

    const int pathStart = url.indexOf(QLatin1Char('/'), prefix.size());
    if (pathStart < 0)
        return std::nullopt;
    QString authority = url.mid(prefix.size(), pathStart - prefix.size());
    // User and password, if any, are not the host's business.
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    if (authority.contains(QLatin1Char('?')) || authority.contains(QLatin1Char('#')))
        return std::nullopt;

    WebServiceUrl parts;
    const int colon = authority.lastIndexOf(QLatin1Char(':'));
    parts.host = colon < 0 ? authority : authority.left(colon);
    if (colon >= 0) {
        bool isNumber = false;
        const QString portText = authority.mid(colon + 1);
        const uint port = portText.toUInt(&isNumber);
        // isNumber is tested first, so empty port text after a trailing colon fails before at(0)
        // is read. The digit test then refuses text such as "+80".
        if (!isNumber || port == 0 || port > 65535 || !portText.at(0).isDigit())
            return std::nullopt;
        parts.port = quint16(port);
    }
    if (parts.host.isEmpty())
        return std::nullopt;

    parts.path = url.mid(pathStart);
    const int lastSlash = parts.path.lastIndexOf(QLatin1Char('/'));
    parts.servicePath = parts.path.left(lastSlash);
    parts.methodName = parts.path.mid(lastSlash + 1);
    return parts;
}
