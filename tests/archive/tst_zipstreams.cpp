/*
 * Unit tests of the in-memory pieces used by the archive code: the ZIP encryption and decryption
 * engines with their stream wrappers, the block-based memory stream and the plain memory stream.
 * The encryption tests put a 12-byte header from the engine and then the enciphered data into a
 * QBuffer, then read it back through the decrypt stream. The block stream tests pin its block size
 * of 3800 bytes and the way writes, seeks, reads and reset behave across block edges.
 */
#include "archive/TVKZipDecryptEngine.h"
#include "archive/TVKZipDecryptStream.h"
#include "archive/TVKZipEncryptEngine.h"
#include "archive/TVKZipEncryptStream.h"
#include "archive/VBlockMemoryStream.h"
#include "archive/VMemoryStream.h"

#include <QBuffer>
#include <QtTest>

// The encryption engines, their streams and the block memory stream.
class tst_ZipStreams : public QObject
{
    Q_OBJECT

private slots:
    void encryptThenDecryptRestoresData();
    void wrongPasswordFailsTheCheck();
    void blockGrowth_data();
    void blockGrowth();
    void readAcrossBlocks();
    void blockStreamOpenNeedsAccess();
    void blockStreamReset();
    void memoryStreamIsOpenReadWrite();
};

void tst_ZipStreams::encryptThenDecryptRestoresData()
{
    const QByteArray plain = QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(50);
    QBuffer enciphered;
    enciphered.open(QIODevice::WriteOnly);
    // Both engines get the same password with non-ASCII letters, passed as UTF-8 bytes.
    TVKZipEncryptEngine encryptor(QByteArrayLiteral("pässwörd"));
    TVKZipEncryptStream writer(&enciphered, &encryptor);
    // The header comes enciphered from the engine and goes in front as it is.
    enciphered.write(encryptor.header(0xA5));
    QCOMPARE(writer.write(plain), qint64(plain.size()));
    // pos() includes the 12 header bytes, so it follows the underlying buffer's position and not
    // only the bytes passed to writer.
    QCOMPARE(writer.pos(), qint64(12 + plain.size()));
    QVERIFY(enciphered.data().mid(12) != plain);

    enciphered.close();
    // Reopening read-only keeps the buffer's data and puts its position back at 0.
    enciphered.open(QIODevice::ReadOnly);
    TVKZipDecryptEngine decryptor(QByteArrayLiteral("pässwörd"));
    TVKZipDecryptStream reader(&enciphered, &decryptor);
    // The 12 header bytes are read before the stream is used, so reader starts at the first
    // enciphered data byte; readHeader takes the check values as a list.
    QVERIFY(decryptor.readHeader(enciphered.read(12).constData(), {0xA5}));
    QVERIFY(decryptor.passwordCorrect());
    QCOMPARE(reader.readAll(), plain);
}

void tst_ZipStreams::wrongPasswordFailsTheCheck()
{
    int rejected = 0;
    // Each round makes a new header, and the right password must pass every one.
    for (int i = 0; i < 64; ++i) {
        TVKZipEncryptEngine encryptor(QByteArrayLiteral("right"));
        const QByteArray header = encryptor.header(0x5C);
        TVKZipDecryptEngine right(QByteArrayLiteral("right"));
        QVERIFY(right.readHeader(header.constData(), {0x5C}));
        QVERIFY(right.passwordCorrect());
        TVKZipDecryptEngine wrong(QByteArrayLiteral("wrong"));
        // A wrong password whose header happens to pass the check is not counted as rejected.
        if (!wrong.readHeader(header.constData(), {0x5C})) {
            QVERIFY(!wrong.passwordCorrect());
            ++rejected;
        }
    }
    // One header in 256 passes the check by chance.
    QVERIFY2(rejected >= 60, qPrintable(QString::number(rejected)));
}

void tst_ZipStreams::blockGrowth_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("blocks");
    // 3800 bytes fill exactly one block and 3801 need a second; capacity is always blockCount
    // times 3800, and an empty stream holds no block.
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte") << 1 << 1;
    QTest::newRow("exactly one block") << 3800 << 1;
    QTest::newRow("one more byte") << 3801 << 2;
    QTest::newRow("ten blocks") << 38000 << 10;
}

void tst_ZipStreams::blockGrowth()
{
    QFETCH(int, bytes);
    QFETCH(int, blocks);
    VBlockMemoryStream stream;
    QVERIFY(stream.open(QIODevice::ReadWrite));
    QCOMPARE(stream.write(QByteArray(bytes, 'x')), qint64(bytes));
    QCOMPARE(stream.blockCount(), blocks);
    QCOMPARE(stream.size(), qint64(bytes));
    QCOMPARE(stream.capacity(), qint64(blocks) * 3800);
}

void tst_ZipStreams::readAcrossBlocks()
{
    VBlockMemoryStream stream;
    stream.open(QIODevice::ReadWrite);
    // A varied byte pattern, so that a read from a wrong offset shows up as a mismatch.
    QByteArray data;
    for (int i = 0; i < 20000; ++i)
        data.append(char(i * 7));
    // Written in odd pieces so that writes cross block boundaries too.
    for (int pos = 0; pos < data.size(); pos += 999)
        stream.write(data.mid(pos, 999));
    // 3790 is 10 bytes before the first block edge at 3800, so the 20-byte read spans two blocks.
    QVERIFY(stream.seek(3790));
    QCOMPARE(stream.read(20), data.mid(3790, 20));
    QVERIFY(stream.seek(0));
    QCOMPARE(stream.readAll(), data);
    // A read at the end returns an empty array.
    QCOMPARE(stream.read(10), QByteArray());

    // Overwriting in the middle keeps the size.
    QVERIFY(stream.seek(7500));
    stream.write(QByteArray(200, 'Z'));
    QCOMPARE(stream.size(), qint64(data.size()));
    stream.seek(7499);
    // Reads the untouched byte at 7499, the 200 Z bytes from 7500 to 7699 and the untouched byte
    // at 7700; the overwrite spans the block edge at 7600.
    QCOMPARE(stream.read(202), char(data.at(7499)) + QByteArray(200, 'Z') + data.at(7700));
}

void tst_ZipStreams::blockStreamOpenNeedsAccess()
{
    VBlockMemoryStream stream;
    // Opening without read or write access fails with QBuffer's own warning.
    QTest::ignoreMessage(QtWarningMsg, "QBuffer::open: Buffer access not specified");
    QVERIFY(!stream.open(QIODevice::Text));
    QVERIFY(stream.open(QIODevice::ReadOnly));
}

void tst_ZipStreams::blockStreamReset()
{
    VBlockMemoryStream stream;
    stream.open(QIODevice::ReadWrite);
    stream.write(QByteArray(10000, 'a'));
    // reset() empties the stream and frees its blocks, unlike QIODevice::reset, which only seeks
    // to 0.
    QVERIFY(stream.reset());
    QCOMPARE(stream.size(), qint64(0));
    QCOMPARE(stream.pos(), qint64(0));
    QCOMPARE(stream.blockCount(), 0);
    stream.write("abc");
    stream.seek(0);
    QCOMPARE(stream.readAll(), QByteArray("abc"));
}

void tst_ZipStreams::memoryStreamIsOpenReadWrite()
{
    // Built from data, the stream is already open read-write at position 0; a write after readAll
    // appends at the end.
    VMemoryStream stream(QByteArrayLiteral("stored"));
    QCOMPARE(stream.openMode() & QIODevice::ReadWrite, QIODevice::ReadWrite);
    QCOMPARE(stream.readAll(), QByteArray("stored"));
    stream.write("!");
    QCOMPARE(stream.data(), QByteArray("stored!"));
}

QTEST_GUILESS_MAIN(tst_ZipStreams)
#include "tst_zipstreams.moc"
