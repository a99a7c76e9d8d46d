#pragma once

#include <QByteArray>

// What the socket client reads from the head of a raw HTTP response.
namespace HttpResponseHead {

inline const QByteArray HeaderEnd = QByteArrayLiteral("\r\n\r\n");

// The value of the first header line called name (matched without regard
// to case, name without the colon), trimmed; null when there is none.
QByteArray headerValue(const QByteArray &raw, const QByteArray &name);

// The declared body length; -1 when there is no "Content-Length" header or
// its value is not a plain non-negative decimal number. The header name is
// matched without regard to case, as HTTP defines it.
qint64 contentLength(const QByteArray &raw);

// Whether the status line is one of those the client takes as success: 200,
// and the redirects 302 and 303, which it does not follow.
bool hasAcceptedStatus(const QByteArray &raw);

} // namespace HttpResponseHead
