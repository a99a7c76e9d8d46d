#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// An http URL cut into what the socket client sends: host, port and the
// path with its query, kept as given (no decoding, no re-encoding).
struct WebServiceUrl
{
    QString host;
    quint16 port = 80;
    // Everything from the first "/" of the path on, query included.
    QString path;
    // The path up to its last "/", and the part after it.
    QString servicePath;
    QString methodName;

    // Nothing unless the scheme is http, there is a host and a path, the
    // port (when given) is a number from 1 to 65535, and no CR or LF is
    // anywhere in it (they would start header lines of their own).
    static std::optional<WebServiceUrl> parse(const QString &url);
};
