#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QIODevice;

// Deflate, inflate and CRC-32 for zip entries. Deflate and whole-buffer
// inflate go through libdeflate, which is about twice as fast as zlib;
// entries too large to hold in memory inflate through zlib chunk by chunk.
// Both read and write the same raw deflate format.
class ZipCodec
{
public:
    // Entries up to these sizes are inflated and deflated as one buffer;
    // several threads do that at once, so the buffers stay small.
    static constexpr qint64 WholeInflateLimit = 8 * 1024 * 1024;
    static constexpr qint64 WholeDeflateLimit = 8 * 1024 * 1024;
    // The input bytes that may be held for deflating at one time.
    static constexpr qint64 DeflateBudget = 16 * 1024 * 1024;
    static constexpr int ChunkSize = 256 * 1024;
    // Streamed deflate works on pieces of this size.
    static constexpr qint64 DeflateChunkSize = 4 * 1024 * 1024;

    using Sink = std::function<void(const char *data, qint64 size)>;
    // Fills the buffer with up to size bytes of input, giving the count (0 at the end).
    using Source = std::function<qint64(char *data, qint64 size)>;

    static quint32 crc32(quint32 crc, const char *data, qint64 size);

    // Raw deflate at the default level (6).
    static QByteArray deflate(const QByteArray &data);
    // True only when the data inflate to exactly size bytes.
    static bool inflateExact(const char *data, qint64 dataSize, char *out, qint64 size);

    // Streams raw deflate of everything the source gives to the sink; gives
    // the count of bytes read and the CRC-32 of them.
    static void deflateStream(const Source &source, const Sink &sink, qint64 *inputSize, quint32 *crc);
    // A complete deflate stream made joinable: its final block is no longer
    // final and it ends on a byte boundary.
    static QByteArray withoutFinalBlock(QByteArray stream);

    // Streams the inflate of raw deflate data to the sink, giving at most
    // limit bytes; returns the count given, or -1 when the data are damaged.
    static qint64 inflateStream(const Source &source, qint64 limit, const Sink &sink);
};
