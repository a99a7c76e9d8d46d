#pragma once

#include <QByteArray>

// Undoes the content codings the socket client announces ("gzip" and
// "deflate"), so that a server which honours the announcement is
// understood. The output is bounded: a body that would inflate beyond
// limit is refused, however small it was on the wire.
namespace BodyDecoder {

enum Result { Decoded, NotEncoded, Failed, TooLarge };

// coding is the Content-Encoding value; body is replaced by the decoded
// bytes when the result is Decoded.
Result decode(const QByteArray &coding, QByteArray *body, qint64 limit);

} // namespace BodyDecoder
