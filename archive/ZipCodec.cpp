#include "ZipCodec.h"

#include "TVKException.h"
#include "TVKMessages.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

// A deflate compressor is expensive to set up (hundreds of kilobytes of
// tables), so each thread keeps one.
libdeflate_compressor *compressor()
{
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(6));
    return c.get();
}

libdeflate_decompressor *decompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
    return d.get();
}

class RawInflater
{
public:
    RawInflater() { m_ok = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~RawInflater() { if (m_ok) inflateEnd(&m_stream); }
    RawInflater(const RawInflater &) = delete;
    RawInflater &operator=(const RawInflater &) = delete;

    bool ok() const { return m_ok; }
    z_stream &stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

} // namespace

quint32 ZipCodec::crc32(quint32 crc, const char *data, qint64 size)
{
    return libdeflate_crc32(crc, data, size_t(size));
}

QByteArray ZipCodec::deflate(const QByteArray &data)
{
    QByteArray out(int(libdeflate_deflate_compress_bound(compressor(), size_t(data.size()))), Qt::Uninitialized);
    const size_t written = libdeflate_deflate_compress(compressor(), data.constData(), size_t(data.size()),
                                                       out.data(), size_t(out.size()));
    out.resize(int(written));
    return out;
}

bool ZipCodec::inflateExact(const char *data, qint64 dataSize, char *out, qint64 size)
{
    size_t actual = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor(), data, size_t(dataSize), out, size_t(size), &actual);
    return result == LIBDEFLATE_SUCCESS && qint64(actual) == size;
}

void ZipCodec::deflateStream(const Source &source, const Sink &sink, qint64 *inputSize, quint32 *crc)
{
    // Each chunk is deflated on its own by libdeflate, and the streams are
    // joined into one: a chunk's last block loses its "final" bit and is
    // padded to a byte boundary with empty blocks, so the next chunk's
    // stream follows as it is. Matches never reach across chunks, which
    // costs a few hundred bytes per chunk.
    QByteArray current(int(DeflateChunkSize), Qt::Uninitialized);
    QByteArray next(int(DeflateChunkSize), Qt::Uninitialized);
    auto fill = [&source](QByteArray &chunk) {
        qint64 filled = 0;
        for (qint64 got; filled < chunk.size() && (got = source(chunk.data() + filled, chunk.size() - filled)) > 0;)
            filled += got;
        return filled;
    };
    *inputSize = 0;
    *crc = 0;
    qint64 currentSize = fill(current);
    for (;;) {
        const qint64 nextSize = currentSize == current.size() ? fill(next) : 0;
        const bool last = nextSize == 0;
        *crc = crc32(*crc, current.constData(), currentSize);
        *inputSize += currentSize;
        QByteArray compressed = deflate(QByteArray::fromRawData(current.constData(), int(currentSize)));
        if (last) {
            sink(compressed.constData(), compressed.size());
            return;
        }
        const QByteArray joinable = withoutFinalBlock(compressed);
        sink(joinable.constData(), joinable.size());
        std::swap(current, next);
        currentSize = nextSize;
    }
}

QByteArray ZipCodec::withoutFinalBlock(QByteArray stream)
{
    RawInflater inflater;
    z_stream &zs = inflater.stream();
    uchar *bytes = reinterpret_cast<uchar *>(stream.data());
    zs.next_in = bytes;
    zs.avail_in = uInt(stream.size());
    char scratch[64 * 1024];
    // The first block header starts at the first bit.
    bool inFinalBlock = bytes[0] & 1;
    bytes[0] &= ~1;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(scratch);
        zs.avail_out = sizeof scratch;
        const int result = inflate(&zs, Z_BLOCK);
        // Cannot happen with libdeflate's output; refused rather than looped on.
        if ((result != Z_OK && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && zs.avail_in == 0))
            throw TVKException(QLatin1String(TVKMessages::CannotHandle));
        if (!(zs.data_type & 128))
            continue;
        // At a block boundary: data_type's low bits count the bits of the
        // last byte taken that belong to the next block.
        const int unused = zs.data_type & 7;
        if (inFinalBlock)
            break;
        uchar &headerByte = unused ? zs.next_in[-1] : zs.next_in[0];
        const uchar finalBit = unused ? uchar(0x100 >> unused) : uchar(1);
        inFinalBlock = headerByte & finalBit;
        headerByte &= ~finalBit;
    }

    const int unused = zs.data_type & 7;
    const int used = int(zs.next_in - bytes);
    QByteArray joined = stream.left(used);
    if (unused == 0)
        return joined;
    // Bring the stream to a byte boundary with empty blocks: a stored block
    // when an odd number of bits is left, else one to three fixed blocks of
    // ten bits each.
    uchar lastByte = bytes[used - 1] & uchar((0x100 >> unused) - 1);
    joined.chop(1);
    if (unused & 1) {
        joined.append(char(lastByte));
        if (unused == 1)
            joined.append('\0');
        joined.append("\0\0\xff\xff", 4);
        return joined;
    }
    switch (unused) {
    case 6:
        joined.append(char(lastByte | 0x08));
        lastByte = 0;
        Q_FALLTHROUGH();
    case 4:
        joined.append(char(lastByte | 0x20));
        lastByte = 0;
        Q_FALLTHROUGH();
    default:
        joined.append(char(lastByte | 0x80));
        joined.append('\0');
    }
    return joined;
}

qint64 ZipCodec::inflateStream(const Source &source, qint64 limit, const Sink &sink)
{
    RawInflater inflater;
    if (!inflater.ok())
        return -1;
    QByteArray in(ChunkSize, Qt::Uninitialized);
    QByteArray out(ChunkSize, Qt::Uninitialized);
    z_stream &zs = inflater.stream();
    qint64 produced = 0;
    while (produced < limit) {
        if (zs.avail_in == 0) {
            const qint64 got = source(in.data(), in.size());
            if (got <= 0)
                break;
            zs.next_in = reinterpret_cast<Bytef *>(in.data());
            zs.avail_in = uInt(got);
        }
        const uInt room = uInt(qMin<qint64>(out.size(), limit - produced));
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = room;
        const int result = inflate(&zs, Z_NO_FLUSH);
        const qint64 given = room - zs.avail_out;
        if (given > 0) {
            sink(out.constData(), given);
            produced += given;
        }
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return -1;
    }
    return produced;
}
