/*
 * Inflates gzip, zlib-wrapped or raw deflate bodies with zlib, one 64 KiB chunk at a time,
 * stopping as soon as the decoded size passes the caller's limit. decode picks the stream format
 * from the Content-Encoding name, and the body is replaced only when inflating succeeds.
 */
#include "BodyDecoder.h"

#include <zlib.h>

namespace BodyDecoder {

namespace {

// windowBits: 15 + 32 reads a gzip or zlib stream, -15 raw deflate.
Result inflateBody(const QByteArray &input, int windowBits, qint64 limit, QByteArray *output)
{
    z_stream stream {};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return Failed;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    QByteArray decoded;
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        decoded.append(chunk, int(sizeof chunk - stream.avail_out));
        // Checked after every chunk, so at most limit plus one chunk is held before refusing.
        if (decoded.size() > limit) {
            inflateEnd(&stream);
            return TooLarge;
        }
        // All input used while inflate still had output room means the stream stops short of its
        // end; leaving here reports it as Failed.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return Failed;
    *output = decoded;
    return Decoded;
}

} // namespace

Result decode(const QByteArray &coding, QByteArray *body, qint64 limit)
{
    const QByteArray name = coding.trimmed().toLower();
    if (name.isEmpty() || name == "identity")
        return NotEncoded;
    if (name == "gzip" || name == "x-gzip")
        return inflateBody(*body, 15 + 32, limit, body);
    if (name == "deflate") {
        // Servers send "deflate" both with and without the zlib wrapper.
        const Result wrapped = inflateBody(*body, 15 + 32, limit, body);
        // output is written only on Decoded, so after a failed first try body still holds the
        // original bytes for the raw attempt; TooLarge gets no second try.
        return wrapped == Failed ? inflateBody(*body, -15, limit, body) : wrapped;
    }
    return Failed;
}

} // namespace BodyDecoder
