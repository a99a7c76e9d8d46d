/*
 * Parses multipart/form-data bodies without httplib's parser. keepBodyRaw() runs before routing
 * and moves the form type into a private header, so httplib leaves the body untouched. A handler
 * then passes the body and contentType() to parse(), which finds the boundary, walks each part's
 * headers and content, and stores the parts by field name.
 */
#include "MultipartForm.h"

#include <httplib.h>

#include <QList>

namespace {

QByteArray boundaryOf(const QByteArray &contentType)
{
    const int at = contentType.toLower().indexOf("boundary=");
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data") || at < 0)
        return QByteArray();
    QByteArray boundary = contentType.mid(at + 9);
    const int end = boundary.indexOf(';');
    if (end >= 0)
        boundary.truncate(end);
    boundary = boundary.trimmed();
    if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    // 9 skips "boundary=". A boundary longer than 70 characters, the RFC 2046 limit, or one that
    // is empty after trimming gives an empty result, which parse() refuses.
    return boundary.size() <= 70 ? boundary : QByteArray();
}

// The value of name="..." in a Content-Disposition line.
QByteArray quotedValue(const QByteArray &line, const QByteArray &name)
{
    const QByteArray marker = name + "=\"";
    // Requiring the ';' before the marker keeps name=" from matching inside filename=". For
    // form-data; name="x" the ';' is at 9, at becomes 10 and start is 10 + 1 + 6 = 17, the x.
    int at = line.indexOf("; " + marker);
    at = at < 0 ? line.indexOf(";" + marker) : at + 1;
    if (at < 0)
        return QByteArray();
    const int start = at + 1 + marker.size();
    const int end = line.indexOf('"', start);
    return end < 0 ? QByteArray() : line.mid(start, end - start);
}

} // namespace

static const char *const OriginalTypeHeader = "X-Orb-Form-Content-Type";

void MultipartForm::keepBodyRaw(const httplib::Request &request)
{
    const std::string type = request.get_header_value("Content-Type");
    if (QByteArray::fromStdString(type).trimmed().toLower().startsWith("multipart/form-data")) {
        httplib::Request &editable = const_cast<httplib::Request &>(request);
        editable.headers.erase("Content-Type");
        // Erasing first drops any copy of the private header the client sent, so contentType()
        // sees only the original type.
        editable.headers.erase(OriginalTypeHeader);
        editable.headers.emplace("Content-Type", "application/octet-stream");
        editable.headers.emplace(OriginalTypeHeader, type);
    }
}

QByteArray MultipartForm::contentType(const httplib::Request &request)
{
    return QByteArray::fromStdString(request.get_header_value(OriginalTypeHeader));
}

bool MultipartForm::parse(const QByteArray &body, const QByteArray &contentTypeHeader)
{
    const QByteArray boundary = boundaryOf(contentTypeHeader);
    if (boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    int at = body.indexOf(delimiter);
    if (at < 0)
        return false;
    for (;;) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return true;  // the close delimiter; anything after is epilogue
        if (body.mid(at, 2) != "\r\n")
            return false;
        at += 2;
        const int headersEnd = body.indexOf("\r\n\r\n", at);
        // The CRLF before the next delimiter belongs to that delimiter, not to the content. A
        // part's headers must end before that delimiter, or the body is refused.
        const int next = body.indexOf("\r\n" + delimiter, at);
        if (headersEnd < 0 || next < 0 || headersEnd > next)
            return false;
        Part part;
        QByteArray name;
        for (const QByteArray &line : body.mid(at, headersEnd - at).split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.toLower().startsWith("content-disposition:")) {
                name = quotedValue(header, "name");
                part.fileName = quotedValue(header, "filename");
            } else if (header.toLower().startsWith("content-type:")) {
                part.contentType = header.mid(13).trimmed();
            }
        }
        if (name.isEmpty())
            return false;
        part.content = body.mid(headersEnd + 4, next - headersEnd - 4);
        // A later part with the same name replaces an earlier one.
        m_parts.insert(name, part);
        // next + 2 lands on the delimiter itself, which the loop's first step skips.
        at = next + 2;
    }
}
