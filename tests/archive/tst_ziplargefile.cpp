#include "ZipFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZipFixture;

namespace {

// Python writes the archive from a generator, so no file of that size is
// ever made to build it: rows of text with a counter, deflated at level 1.
const char GeneratorScript[] = R"(
import sys, zipfile
row = lambda i: b'row %010d of generated data, mixed %s\n' % (i, b'abcdefghij'[:i % 11])
block = b''.join(row(i) for i in range(40000))[:1 << 20]
with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open('big.bin', 'w') as f:
        for n in range(int(sys.argv[1])):
            f.write(b'%08d' % n + block[8:])
)";

struct Extraction {
    qint64 peakKiB = -1;
    qint64 size = -1;
    qint64 createPeakKiB = -1;
};

qint64 peakOf(const QString &command, const QString &folder)
{
    const Result run = runShell(QStringLiteral("/usr/bin/time -v ") + command, folder);
    const QRegularExpressionMatch peak =
        QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)")).match(QString::fromUtf8(run.output));
    if (run.exitCode != 0 || !peak.hasMatch()) {
        qWarning() << run.output;
        return -1;
    }
    return peak.captured(1).toLongLong();
}

Extraction extract(const QString &folder, qint64 size)
{
    writeFile(folder + QStringLiteral("/generate.py"), GeneratorScript);
    Result made = runShell(QStringLiteral("python3 generate.py %1").arg(size >> 20), folder);
    if (made.exitCode != 0)
        qWarning() << made.output;
    Extraction result;
    result.peakKiB = peakOf(QStringLiteral("'%1' extract big.zip out").arg(orbZip()), folder);
    result.size = QFileInfo(folder + QStringLiteral("/out/big.bin")).size();
    // And back: the extracted file packed again, in chunks straight into the archive.
    result.createPeakKiB = peakOf(QStringLiteral("'%1' create again.zip out/big.bin").arg(orbZip()), folder);
    QFile::remove(folder + QStringLiteral("/again.zip"));
    QFile::remove(folder + QStringLiteral("/out/big.bin"));
    QFile::remove(folder + QStringLiteral("/big.zip"));
    return result;
}

} // namespace

// A deflated entry of 1 GiB extracts through the streaming path, and its
// file is packed again chunk by chunk: the peak memory of either process is
// the same as for a small entry.
class tst_ZipLargeFile : public QObject
{
    Q_OBJECT

private slots:
    void peakMemoryDoesNotGrowWithEntrySize();
};

void tst_ZipLargeFile::peakMemoryDoesNotGrowWithEntrySize()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/time")))
        QFAIL("/usr/bin/time is missing; scripts/install-deps.sh installs it");
    QTemporaryDir dir;
    const qint64 small = 64ll << 20;
    const qint64 large = 1ll << 30;

    const Extraction smallRun = extract(dir.path(), small);
    QCOMPARE(smallRun.size, small);
    const Extraction largeRun = extract(dir.path(), large);
    QCOMPARE(largeRun.size, large);

    qInfo("peak memory extracting: %lld KiB for 64 MiB, %lld KiB for 1 GiB", smallRun.peakKiB, largeRun.peakKiB);
    qInfo("peak memory creating: %lld KiB for 64 MiB, %lld KiB for 1 GiB", smallRun.createPeakKiB, largeRun.createPeakKiB);
    QVERIFY(smallRun.peakKiB > 0);
    QVERIFY(largeRun.peakKiB < 64 * 1024);
    QVERIFY(largeRun.peakKiB < smallRun.peakKiB + 8 * 1024);
    QVERIFY(smallRun.createPeakKiB > 0);
    QVERIFY(largeRun.createPeakKiB < 64 * 1024);
    QVERIFY(largeRun.createPeakKiB < smallRun.createPeakKiB + 8 * 1024);
}

QTEST_GUILESS_MAIN(tst_ZipLargeFile)
#include "tst_ziplargefile.moc"
