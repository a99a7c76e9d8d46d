#include "ZipCodec.h"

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
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray in(ChunkSize, Qt::Uninitialized);
    QByteArray out(ChunkSize, Qt::Uninitialized);
    *inputSize = 0;
    *crc = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 got = source(in.data(), in.size());
        flush = got > 0 ? Z_NO_FLUSH : Z_FINISH;
        if (got > 0) {
            *crc = crc32(*crc, in.constData(), got);
            *inputSize += got;
        }
        zs.next_in = reinterpret_cast<Bytef *>(in.data());
        zs.avail_in = uInt(qMax<qint64>(got, 0));
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out.data());
            zs.avail_out = uInt(out.size());
            ::deflate(&zs, flush);
            const qint64 given = out.size() - zs.avail_out;
            if (given > 0)
                sink(out.constData(), given);
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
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
