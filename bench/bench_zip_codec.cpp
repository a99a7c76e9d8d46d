// Raw inflate and deflate rates over the entries of one archive (the path in
// ORB_BENCH_ZIP): zlib and libdeflate on the very bytes the extraction and
// compression benchmarks handle, without files or archive records. Rates are
// bytes of uncompressed data per second.

#include "archive/CTVKZipFile.h"
#include "archive/CTVKZipFileEntry.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <QByteArray>
#include <QVector>

#include <cstdlib>

namespace {

// Entries at the same index in compressed and plain belong together. plainBytes is the sum of the
// plain sizes, which each pass reports as its bytes.
struct Corpus {
    QVector<QByteArray> compressed;
    QVector<QByteArray> plain;
    qint64 plainBytes = 0;
};

const Corpus &corpus()
{
    // The corpus is loaded once, on first use, and shared by all four benchmarks. Without
    // ORB_BENCH_ZIP it stays empty and every pass covers zero bytes.
    static const Corpus loaded = [] {
        Corpus c;
        const char *path = std::getenv("ORB_BENCH_ZIP");
        if (!path)
            return c;
        VInterfacePtr<CTVKZipFile> zip(new CTVKZipFile);
        zip->loadFromFile(QString::fromLocal8Bit(path));
        for (int i = 0; i < zip->count(); ++i) {
            const CTVKZipFileEntry *entry = zip->entry(i);
            // Only unencrypted entries using method 8, deflate, hold raw deflate streams that both
            // libraries can read directly.
            if (entry->compressionMethod() != 8 || entry->isEncrypted())
                continue;
            c.compressed.append(entry->storedData());
            c.plain.append(entry->data());
            c.plainBytes += c.plain.last().size();
        }
        return c;
    }();
    return loaded;
}

void zlibInflate(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        for (int i = 0; i < c.compressed.size(); ++i) {
            // The output is sized to the known plain size, so a single inflate call with Z_FINISH
            // can finish.
            QByteArray out(c.plain.at(i).size(), Qt::Uninitialized);
            z_stream zs{};
            // Negative window bits select raw deflate with no zlib header, as zip entries store
            // it.
            inflateInit2(&zs, -MAX_WBITS);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(c.compressed.at(i).constData()));
            zs.avail_in = uInt(c.compressed.at(i).size());
            zs.next_out = reinterpret_cast<Bytef *>(out.data());
            zs.avail_out = uInt(out.size());
            inflate(&zs, Z_FINISH);
            inflateEnd(&zs);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // The rate counts uncompressed bytes, iterations times plainBytes, for inflate and deflate
    // alike.
    state.SetBytesProcessed(state.iterations() * c.plainBytes);
}

void libdeflateInflate(benchmark::State &state)
{
    const Corpus &c = corpus();
    // One decompressor is reused across every entry and iteration, so allocation stays out of the
    // timed loop.
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        for (int i = 0; i < c.compressed.size(); ++i) {
            QByteArray out(c.plain.at(i).size(), Qt::Uninitialized);
            libdeflate_deflate_decompress(d, c.compressed.at(i).constData(), size_t(c.compressed.at(i).size()),
                                          out.data(), size_t(out.size()), nullptr);
            benchmark::DoNotOptimize(out.data());
        }
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(state.iterations() * c.plainBytes);
}

void zlibDeflate6(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        for (const QByteArray &plain : c.plain) {
            z_stream zs{};
            // Level 6 with raw output, matching the libdeflate level 6 run it is compared with.
            deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            // A buffer of deflateBound size lets Z_FINISH complete in one call.
            QByteArray out(int(deflateBound(&zs, uLong(plain.size()))), Qt::Uninitialized);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
            zs.avail_in = uInt(plain.size());
            zs.next_out = reinterpret_cast<Bytef *>(out.data());
            zs.avail_out = uInt(out.size());
            deflate(&zs, Z_FINISH);
            deflateEnd(&zs);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * c.plainBytes);
}

void libdeflateDeflate6(benchmark::State &state)
{
    const Corpus &c = corpus();
    // A compressor is bound to its level, and this one is reused for the whole corpus.
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(6);
    for (auto _ : state) {
        for (const QByteArray &plain : c.plain) {
            QByteArray out(int(libdeflate_deflate_compress_bound(compressor, size_t(plain.size()))), Qt::Uninitialized);
            libdeflate_deflate_compress(compressor, plain.constData(), size_t(plain.size()), out.data(), size_t(out.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    libdeflate_free_compressor(compressor);
    state.SetBytesProcessed(state.iterations() * c.plainBytes);
}

} // namespace

// Each iteration already covers the whole corpus, so fixed counts keep runs short: three passes
// for inflate and one for deflate.
BENCHMARK(zlibInflate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(libdeflateInflate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(zlibDeflate6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(libdeflateDeflate6)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
