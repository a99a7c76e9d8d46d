#pragma once

#include <QByteArray>
#include <QMap>

namespace httplib { struct Request; }

// A multipart/form-data body. httplib's own parser insists on a line end
// after the closing boundary, which the workbench's feedback form does not
// send (nor must it); this one takes the body as RFC 2046 allows it.
class MultipartForm
{
public:
    struct Part {
        QByteArray fileName;
        QByteArray contentType;
        QByteArray content;
    };

    // httplib parses a form body before any handler sees it. Called before
    // routing, this renames the request's form type so that the body stays
    // raw, for parse() with contentType().
    static void keepBodyRaw(const httplib::Request &request);
    static QByteArray contentType(const httplib::Request &request);

    // False when the body is not a form with that boundary.
    bool parse(const QByteArray &body, const QByteArray &contentTypeHeader);

    bool has(const QByteArray &name) const { return m_parts.contains(name); }
    Part part(const QByteArray &name) const { return m_parts.value(name); }

private:
    QMap<QByteArray, Part> m_parts;
};
