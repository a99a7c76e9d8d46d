/*
 * Reads parts of a raw HTTP response head held as bytes. headerValue scans the header lines
 * between the status line and the blank line. contentLength builds on headerValue, and
 * hasAcceptedStatus looks only at the first line.
 */
#include "HttpResponseHead.h"

#include <QList>
#include <QStringBuilder>

namespace HttpResponseHead {

QByteArray headerValue(const QByteArray &raw, const QByteArray &name)
{
    const int end = raw.indexOf(HeaderEnd);
    // Cutting just after the CRLF of the last header keeps body lines out of the search, while
    // that last line keeps its terminator.
    const QByteArray head = end < 0 ? raw : raw.left(end + 2);
    const QByteArray wanted = name.toLower() + ':';
    // Starting at the first CRLF skips the status line. A final line with no CRLF after it, as in
    // a truncated head, is never matched.
    for (int lineStart = head.indexOf("\r\n"); lineStart >= 0;) {
        lineStart += 2;
        const int lineEnd = head.indexOf("\r\n", lineStart);
        if (lineEnd < 0)
            break;
        if (head.mid(lineStart, wanted.size()).toLower() == wanted)
            return head.mid(lineStart + wanted.size(), lineEnd - lineStart - wanted.size()).trimmed();
        lineStart = lineEnd;
    }
    return QByteArray();
}

qint64 contentLength(const QByteArray &raw)
{
    const QByteArray value = headerValue(raw, QByteArrayLiteral("Content-Length"));
    bool isNumber = false;
    const qint64 length = value.toLongLong(&isNumber);
    // toLongLong accepts a leading sign, so this first-digit check is what turns away values such
    // as "-1" or "+5".
    const bool plainDigits = !value.isEmpty() && value.at(0) >= '0' && value.at(0) <= '9';
    return isNumber && plainDigits ? length : -1;
}

bool hasAcceptedStatus(const QByteArray &raw)
{
    static const QList<QByteArray> accepted{
        QByteArrayLiteral("HTTP/1.1 200 OK"),    QByteArrayLiteral("HTTP/1.1 302 Found"),
        QByteArrayLiteral("HTTP/1.1 303 See Other"), QByteArrayLiteral("HTTP/1.1 302 Moved"),
        QByteArrayLiteral("HTTP/1.0 200 OK"),    QByteArrayLiteral("HTTP/1.0 302 Found"),
        QByteArrayLiteral("HTTP/1.0 303 See Other"), QByteArrayLiteral("HTTP/1.0 302 Moved"),
    };
    // Only the status line counts: a body or header that happens to quote
    // an accepted line does not make a failed request a success.
    const int lineEnd = raw.indexOf("\r\n");
    const QByteArray statusLine = lineEnd < 0 ? raw : raw.left(lineEnd);
    for (const QByteArray &line : accepted) {
        if (statusLine.startsWith(line))
            return true;
    }
    return false;
}

} // namespace HttpResponseHead
