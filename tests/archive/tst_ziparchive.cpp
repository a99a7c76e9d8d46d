/*
 * Tests the zip archive classes with Qt Test: archives are built in memory with archiveOf or byte
 * by byte with Record, often patched at fixed ZIP header offsets with putU16 and putU32, then
 * reopened with load and read or extracted. Failures are checked by the text of the thrown
 * message, so the expected strings must match the library's wording to the character. Local
 * headers are 30 bytes with the name right after them and the data after the name, which is why
 * many patches add the name length to 30. Extraction tests write into fresh temporary folders and
 * inspect what was left there, while m_dir holds files the fixed-path tests create.
 */
#include "archive/CTVKZipFile.h"
#include "archive/CTVKZipFileEntry.h"
#include "ThrownMessage.h"
#include "archive/TVKException.h"
#include "archive/TVKZipEncryptEngine.h"
#include "archive/TVKZipUtils.h"
#include "archive/ZipCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>

namespace {

using ZipPtr = VInterfacePtr<CTVKZipFile>;

// Roughly 56 KB of varied but repetitive lines, large enough to span several deflate blocks and
// compressible enough that a deflated copy is far smaller.
QByteArray sampleText()
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i) + " of the sample text\n";
    return text;
}

QByteArray save(CTVKZipFile &zip)
{
    // The buffer keeps its own byte array, which is returned once the archive has been written to
    // it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    zip.saveToDevice(&buffer);
    return buffer.data();
}

ZipPtr load(const QByteArray &bytes)
{
    // setData must come before open, because a read-only QBuffer reads whatever array it holds at
    // the time.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ZipPtr zip(new CTVKZipFile);
    zip->loadFromDevice(&buffer);
    return zip;
}

// Method 8 is deflate and 0 is stored, following the ZIP numbering; an empty password leaves the
// entries unencrypted, as roundTrip checks.
QByteArray archiveOf(const QList<QPair<QString, QByteArray>> &entries, quint16 method = 8,
                     const QByteArray &password = QByteArray())
{
    ZipPtr zip(new CTVKZipFile);
    zip->setPassword(password);
    for (const auto &entry : entries)
        zip->addEntry(entry.first, entry.second, method);
    return save(*zip);
}

void putU16(QByteArray &bytes, int offset, quint16 value)
{
    // Overwrites two bytes in place with no bounds check, so the offset must leave room inside the
    // array; ZIP fields are little-endian.
    qToLittleEndian(value, bytes.data() + offset);
}

void putU32(QByteArray &bytes, int offset, quint32 value)
{
    // Same as putU16 for a four-byte field such as a CRC-32 or a size.
    qToLittleEndian(value, bytes.data() + offset);
}

// Little-endian fields of a record written by hand.
struct Record {
    // Each call appends and returns the record, so fields chain in the order the format lays them
    // out.
    Record &u16(quint16 value) { return little(value); }
    Record &u32(quint32 value) { return little(value); }
    Record &bytes(const QByteArray &more)
    {
        data += more;
        return *this;
    }
    template <typename T>
    Record &little(T value)
    {
        // Converts to little-endian first, then appends the value's raw sizeof bytes; a quint16
        // adds 2 bytes and a quint32 adds 4.
        value = qToLittleEndian(value);
        return bytes(QByteArray(reinterpret_cast<const char *>(&value), sizeof value));
    }
    QByteArray data;
};

// Everything below a folder, hidden entries and folders included, as
// relative paths.
QStringList contentsOf(const QString &folder)
{
    QStringList found;
    // QDir::Hidden and QDir::System make dot files and symbolic links show up, so stray output
    // cannot escape the listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    // Sorting makes the result comparable to a fixed list whatever order the iterator walked in.
    found.sort();
    return found;
}

// The byte offset of the n-th record with this signature.
int recordOffset(const QByteArray &bytes, const char *signature, int n = 0)
{
    // Starting at -1 makes the first search begin at byte 0; each later search starts one past the
    // previous hit, so n = 2 returns the third match, and -1 comes back if there are fewer.
    int offset = -1;
    for (int i = 0; i <= n; ++i)
        offset = bytes.indexOf(signature, offset + 1);
    return offset;
}

mode_t currentUmask()
{
    // umask can only be read by setting it, so a throwaway value is set and the old mask put
    // straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Expected messages shared by several damaged-archive rows; the comparisons need them verbatim.
const char NoHeader[] = "Compressed file formats are illegal.We can not read file header information";
const char CannotHandle[] = "Can`t handle the compressed file";

} // namespace

// The zip archive itself: its layout, loading, saving, adding, extracting,
// its failures and the helpers.
class tst_ZipArchive : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void prefixBlock();
    void stubBeforeFirstEntryBecomesCustomData();
    void junkBetweenEntriesIsSkipped();
    void zlibHeaderFollowsDeflateOptions_data();
    void zlibHeaderFollowsDeflateOptions();
    void shortInflateGivesCrcError();
    void corruptDataGivesError();
    void passwordLength();
    void wrongPassword();
    void unknownMethod();
    void indexOutOfBounds();
    void joinedDeflateStreams();
    void largeFileMode();
    void largeFileModeRefusals();
    void damagedArchivesThrow_data();
    void damagedArchivesThrow();
    void tooManyEntries();
    void extractAllWritesTree();
    void extractionRefusesUnsafeNames_data();
    void extractionRefusesUnsafeNames();
    void extractionRefusesSymbolicLinks();
    void failedExtractionLeavesNoFile();
    void failureStopsExtractionInArchiveOrder();
    void laterEntryOfTheSameNameWins();
    void unixPermissions_data();
    void unixPermissions();
    void addedFileKeepsItsPermissions();
    void descriptorCheckByte_data();
    void descriptorCheckByte();
    void missingFolder();
    void saveOverLoadedFile();
    void helpers();

private:
    // One temporary folder shared by the tests that write to fixed names inside it; each such test
    // uses its own file name.
    QTemporaryDir m_dir;
};

void tst_ZipArchive::roundTrip_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("customData");
    // Rows cover both methods, with and without encryption and with and without a custom prefix
    // block.
    QTest::newRow("deflated") << 8 << QByteArray() << QByteArray();
    QTest::newRow("stored") << 0 << QByteArray() << QByteArray();
    QTest::newRow("deflated, encrypted") << 8 << QByteArray("secret") << QByteArray();
    QTest::newRow("stored, encrypted") << 0 << QByteArray("secret") << QByteArray();
    QTest::newRow("deflated, prefix") << 8 << QByteArray() << QByteArray("custom data");
    QTest::newRow("encrypted, prefix") << 8 << QByteArray("secret") << QByteArray("custom data");
}

void tst_ZipArchive::roundTrip()
{
    QFETCH(int, method);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, customData);

    // Four bytes repeated 3000 times give a 12000-byte binary entry whose stored size is easy to
    // predict.
    const QByteArray binary = QByteArray::fromHex("00ff10ee").repeated(3000);
    ZipPtr zip(new CTVKZipFile);
    zip->setPassword(password);
    zip->setCustomData(customData);
    zip->setComment("the comment");
    zip->addEntry(QStringLiteral("text.txt"), sampleText(), quint16(method));
    zip->addEntry(QStringLiteral("folder/binary.bin"), binary, quint16(method));
    // An empty entry checks the zero-length path through compression and encryption.
    zip->addEntry(QStringLiteral("empty"), QByteArray(), quint16(method));
    zip->addEntry(QStringLiteral("名前.txt"), "unicode", quint16(method));
    const QByteArray bytes = save(*zip);

    // Empty custom data writes no prefix block.
    QCOMPARE(bytes.startsWith("TVK "), !customData.isEmpty());

    ZipPtr loaded = load(bytes);
    loaded->setPassword(password);
    // The password is set on the archive here, but each entry below also gets it before data() is
    // called.
    QCOMPARE(loaded->count(), 4);
    QCOMPARE(loaded->customData(), customData);
    QCOMPARE(loaded->comment(), QByteArray("the comment"));
    const QList<QPair<QString, QByteArray>> expected = {
        {QStringLiteral("text.txt"), sampleText()}, {QStringLiteral("folder/binary.bin"), binary},
        {QStringLiteral("empty"), QByteArray()}, {QStringLiteral("名前.txt"), QByteArray("unicode")}};
    for (int i = 0; i < expected.size(); ++i) {
        CTVKZipFileEntry *entry = loaded->entry(i);
        QCOMPARE(entry->fileName(), expected.at(i).first);
        QCOMPARE(entry->compressionMethod(), quint16(method));
        QCOMPARE(entry->isEncrypted(), !password.isEmpty());
        // The uncompressed size is compared as quint32 because that is the ZIP field width.
        QCOMPARE(entry->uncompressedSize(), quint32(expected.at(i).second.size()));
        entry->setPassword(password);
        QCOMPARE(entry->data(), expected.at(i).second);
    }
    if (method == 8)
        QVERIFY(loaded->entry(0)->compressedSize() < loaded->entry(0)->uncompressedSize() / 4);
    // The compressed size counts the 12-byte encryption header.
    if (method == 0)
        QCOMPARE(loaded->entry(1)->compressedSize(), quint32(binary.size() + (password.isEmpty() ? 0 : 12)));

    // Saving a loaded archive keeps every entry's bytes.
    ZipPtr again = load(save(*loaded));
    // The reloaded copy is separate, so it needs the password again before its entries can be
    // read.
    again->findEntry(QStringLiteral("text.txt"))->setPassword(password);
    QCOMPARE(again->findEntry(QStringLiteral("text.txt"))->data(), sampleText());
}

void tst_ZipArchive::prefixBlock()
{
    ZipPtr zip(new CTVKZipFile);
    zip->setCustomData("abc");
    zip->addEntry(QStringLiteral("a"), "1");
    const QByteArray bytes = save(*zip);
    // The block is "TVK ", a four-byte little-endian length (3 here) and the data: 4 + 4 + 3 = 11
    // bytes before the first local header signature.
    QCOMPARE(bytes.left(11), QByteArray("TVK \x03\x00\x00\x00" "abc", 11));
    QCOMPARE(bytes.mid(11, 4), QByteArray("PK\x03\x04"));
}

void tst_ZipArchive::stubBeforeFirstEntryBecomesCustomData()
{
    // Any bytes before the first local header, here about 1.2 KB of shell script, must come back
    // as custom data.
    const QByteArray stub = QByteArray("#!/bin/sh\necho a program stub\n").repeated(40);
    ZipPtr zip = load(stub + archiveOf({{QStringLiteral("a.txt"), "data"}}));
    QCOMPARE(zip->customData(), stub);
    QCOMPARE(zip->entry(0)->data(), QByteArray("data"));

    // A "TVK " block whose length runs past the end is a stub like any other.
    const QByteArray broken = QByteArray("TVK \xff\xff\x00\x00", 8) + "xyz";
    zip = load(broken + archiveOf({{QStringLiteral("a.txt"), "data"}}));
    QCOMPARE(zip->customData(), broken);
}

void tst_ZipArchive::junkBetweenEntriesIsSkipped()
{
    QByteArray bytes = archiveOf({{QStringLiteral("one"), sampleText()}, {QStringLiteral("two"), "second"}});
    // Searching from byte 4 skips the first local header and finds the second.
    const int second = bytes.indexOf("PK\x03\x04", 4);
    // The junk holds P and K, so a scanner that jumps to the next 'P' or 'K' must still reject it
    // as a signature.
    bytes.insert(second, "P\x01K");
    // Junk between the central records too.
    const int central = bytes.indexOf("PK\x01\x02", second);
    // central is the first central record; searching from central + 4 finds the second, and the
    // junk goes just before it.
    bytes.insert(bytes.indexOf("PK\x01\x02", central + 4), "junk");
    ZipPtr zip = load(bytes);
    // Both entries survive although every offset after the first insertion has moved.
    QCOMPARE(zip->count(), 2);
    QCOMPARE(zip->entry(0)->data(), sampleText());
    QCOMPARE(zip->entry(1)->data(), QByteArray("second"));
}

void tst_ZipArchive::zlibHeaderFollowsDeflateOptions_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("header");
    // Bits 1 and 2 of the general purpose flags select the deflate option; each option maps to the
    // matching zlib header for that compression level.
    QTest::newRow("normal") << 0 << QByteArray("\x78\x9c");
    QTest::newRow("maximum") << 2 << QByteArray("\x78\xda");
    QTest::newRow("fast") << 4 << QByteArray("\x78\x5e");
    QTest::newRow("super fast") << 6 << QByteArray("\x78\x01");
    // Flag value 11 keeps only bits 1 and 2, giving the "maximum" header; the encryption and
    // descriptor bits do not change it.
    QTest::newRow("other bits ignored") << (2 | 1 | 8) << QByteArray("\x78\xda");
}

void tst_ZipArchive::zlibHeaderFollowsDeflateOptions()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, header);
    QCOMPARE(CTVKZipFileEntry::zlibHeader(quint16(flags)), header);

    // An entry carrying these options still inflates: the header is valid zlib.
    QByteArray bytes = archiveOf({{QStringLiteral("x"), sampleText()}});
    // Offset 6 is the flags field of the first local header; only the deflate option bits are
    // written so no other behaviour is switched on.
    putU16(bytes, 6, quint16(flags & 6));
    ZipPtr zip = load(bytes);
    QCOMPARE(zip->entry(0)->flags() & 6, flags & 6);
    QCOMPARE(zip->entry(0)->data(), sampleText());
}

void tst_ZipArchive::shortInflateGivesCrcError()
{
    QByteArray bytes = archiveOf({{QStringLiteral("short.txt"), sampleText()}});
    // Offset 22 is the uncompressed size; claiming ten bytes more than deflate yields makes the
    // inflated length fall short.
    putU32(bytes, 22, quint32(sampleText().size() + 10));
    ZipPtr zip = load(bytes);
    CTVKZipFileEntry *entry = zip->entry(0);

    // The compressed data start after the 30-byte header and the 9-byte name "short.txt".
    QByteArray stored = bytes.mid(30 + 9, int(entry->compressedSize()));
    // Seeded with text so the test sees that a failed decompression empties the output rather than
    // leaving it untouched.
    QByteArray result = "not cleared";
    QVERIFY(!entry->decompressZLibData(stored, sampleText().size() + 10, &result));
    QVERIFY(result.isEmpty());
    QCOMPARE(messageOf([&] { entry->data(); }), QStringLiteral("File short.txt CRC32 check error"));
}

void tst_ZipArchive::corruptDataGivesError()
{
    QByteArray bytes = archiveOf({{QStringLiteral("bad"), sampleText()}});
    // A deflate block type 3 does not exist.
    bytes[30 + 3] = char(0x07);
    ZipPtr zip = load(bytes);
    QCOMPARE(messageOf([&] { zip->entry(0)->data(); }), QStringLiteral("Compressed data errors"));

    bytes = archiveOf({{QStringLiteral("flipped"), "stored bytes"}}, 0);
    // With method 0 the data follow the 7-byte name "flipped" as plain bytes, so changing the
    // third one leaves valid data with a wrong CRC-32.
    bytes[30 + 7 + 2] = 'X';
    zip = load(bytes);
    QCOMPARE(messageOf([&] { zip->entry(0)->data(); }), QStringLiteral("File flipped CRC32 check error"));
}

void tst_ZipArchive::passwordLength()
{
    ZipPtr zip(new CTVKZipFile);
    // 80 bytes is the longest password accepted; the entry added here is the only one that should
    // be kept.
    zip->setPassword(QByteArray(80, 'p'));
    zip->addEntry(QStringLiteral("ok"), "data");
    zip->setPassword(QByteArray(81, 'p'));
    QCOMPARE(messageOf([&] { zip->addEntry(QStringLiteral("refused"), "data"); }),
             QStringLiteral("Compression password longer than 80 characters"));
    // The refused entry must not be left half added.
    QCOMPARE(zip->count(), 1);

    ZipPtr loaded = load(save(*zip));
    loaded->entry(0)->setPassword(QByteArray(80, 'p'));
    QCOMPARE(loaded->entry(0)->data(), QByteArray("data"));
}

void tst_ZipArchive::wrongPassword()
{
    // Deflated so that a password passing the check byte meets garbage in the compressed data
    // rather than a clean stored read.
    const QByteArray bytes = archiveOf({{QStringLiteral("a"), sampleText()}}, 8, "right");
    int checkByteRejections = 0;
    for (int i = 0; i < 10; ++i) {
        ZipPtr zip = load(bytes);
        zip->entry(0)->setPassword("wrong" + QByteArray::number(i));
        // The one-byte check in the 12-byte encryption header lets a wrong password through about
        // once in 256 tries, so three outcomes are allowed.
        const QString message = messageOf([&] { zip->entry(0)->data(); });
        // One wrong password in 256 passes the check byte; the data then fail.
        QVERIFY2(message == QLatin1String("File password is incorrect")
                     || message == QLatin1String("Compressed data errors")
                     || message == QLatin1String("File a CRC32 check error"),
                 qPrintable(message));
        checkByteRejections += message == QLatin1String("File password is incorrect");
    }
    // Ten tries with a 1/256 chance each make more than two check-byte passes practically
    // impossible.
    QVERIFY(checkByteRejections >= 8);

    // This copy has no password set at all, which extractAll reports differently from a wrong one.
    ZipPtr zip = load(bytes);
    QTemporaryDir out;
    QCOMPARE(messageOf([&] { zip->extractAll(out.path()); }), QStringLiteral("Incorrect extraction password"));
}

void tst_ZipArchive::unknownMethod()
{
    QByteArray bytes = archiveOf({{QStringLiteral("a"), "data"}});
    // Offset 8 is the method field of the local header; 14 is a method the reader does not handle.
    putU16(bytes, 8, 14);
    ZipPtr zip = load(bytes);
    QCOMPARE(messageOf([&] { zip->entry(0)->data(); }), QStringLiteral("Unknown compression method 14"));
    ZipPtr fresh(new CTVKZipFile);
    // Method 9 is refused when adding, so only 0 and 8 can be written.
    QCOMPARE(messageOf([&] { fresh->addEntry(QStringLiteral("a"), "data", 9); }),
             QStringLiteral("Unknown compression method 9"));
}

void tst_ZipArchive::indexOutOfBounds()
{
    ZipPtr zip = load(archiveOf({{QStringLiteral("a"), "data"}}));
    // With one entry the valid index is 0 only; -1, 1 and 100 each fall outside it.
    for (int index : {-1, 1, 100})
        QCOMPARE(messageOf([&] { zip->entry(index); }), QStringLiteral("Access index out of bounds"));
    QCOMPARE(messageOf([&] { zip->removeEntry(1); }), QStringLiteral("Access index out of bounds"));
    // Removing the only entry leaves an empty but usable archive.
    zip->removeEntry(0);
    QCOMPARE(zip->count(), 0);
}

void tst_ZipArchive::joinedDeflateStreams()
{
    // Streams of every length end at every bit position of their last byte;
    // joined, they must inflate to the concatenation of their inputs.
    QRandomGenerator generator(7);
    QByteArray joined;
    QByteArray expected;
    QSet<int> padding;
    for (int i = 0; i < 300; ++i) {
        // The length is 1 to 2999 bytes; mid shortens it if the offset lies near the end of the
        // text.
        QByteArray input = sampleText().mid(generator.bounded(50000), generator.bounded(1, 3000));
        if (i % 3 == 0)
            generator.fillRange(reinterpret_cast<quint32 *>(input.data()), input.size() / 4);
        const QByteArray stream = ZipCodec::deflate(input);
        const QByteArray joinable = ZipCodec::withoutFinalBlock(stream);
        // Dropping the final block may shorten the stream by at most one byte; any other change
        // must make it the same size or longer.
        QVERIFY(joinable.size() >= stream.size() - 1);
        // The size differences record how each stream's end was handled, and distinct values show
        // distinct cases were hit.
        padding.insert(joinable.size() - stream.size());
        joined += joinable;
        expected += input;
    }
    // A full stream, final block included, ends the joined data.
    joined += ZipCodec::deflate("end");
    expected += "end";

    QByteArray inflated;
    int position = 0;
    const qint64 produced = ZipCodec::inflateStream(
        [&](char *data, qint64 size) {
            // Hands out at most what is left of joined and returns 0 once it is used up, which
            // ends the input.
            const int n = int(qMin<qint64>(size, joined.size() - position));
            memcpy(data, joined.constData() + position, size_t(n));
            position += n;
            return n;
        },
        expected.size() + 10, [&](const char *data, qint64 size) { inflated.append(data, int(size)); });
    QCOMPARE(produced, qint64(expected.size()));
    QVERIFY(inflated == expected);
    // Stored and fixed empty blocks were both needed somewhere.
    QVERIFY(padding.size() >= 3);
}

void tst_ZipArchive::largeFileMode()
{
    // Larger than the whole-buffer limit, so both directions stream.
    QByteArray block = sampleText();
    QByteArray data;
    // Appending the running size makes each copy of the block differ, and the loop stops just past
    // 20 MiB.
    while (data.size() < 20 * 1024 * 1024)
        data += block + QByteArray::number(data.size());
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    ZipPtr zip(new CTVKZipFile);
    // The last argument turns on the streaming large-file mode, which only deflate without a
    // password allows.
    zip->addStream(QStringLiteral("large.bin"), &source, 8, true);

    ZipPtr loaded = load(save(*zip));
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    // Extraction goes through the same streaming mode into a second buffer.
    loaded->entry(0)->extractToStream(&target, true);
    QVERIFY(out == data);
}

void tst_ZipArchive::largeFileModeRefusals()
{
    // The messages are compared character for character, so their spacing must stay as written.
    const QString compress = QStringLiteral("Algorithm can only be the ZLIB, and can not beencrypted, and is mainly "
                                            "used for the compression of largefiles, and save memory");
    const QString extract = QStringLiteral("Decompress algorithm only is the ZLIB and can notbe encrypted, and is "
                                           "mainly used for the compression of large files, and save memory");
    QByteArray data("data");
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    ZipPtr zip(new CTVKZipFile);
    // Method 0 is refused in large-file mode.
    QCOMPARE(messageOf([&] { zip->addStream(QStringLiteral("s"), &source, 0, true); }), compress);
    zip->setPassword("pw");
    // A password on the archive makes deflate refuse too.
    QCOMPARE(messageOf([&] { zip->addStream(QStringLiteral("e"), &source, 8, true); }), compress);

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    ZipPtr stored = load(archiveOf({{QStringLiteral("s"), "data"}}, 0));
    // The extraction side refuses a stored entry and, below, an encrypted one.
    QCOMPARE(messageOf([&] { stored->entry(0)->extractToStream(&sink, true); }), extract);
    ZipPtr encrypted = load(archiveOf({{QStringLiteral("e"), "data"}}, 8, "pw"));
    QCOMPARE(messageOf([&] { encrypted->entry(0)->extractToStream(&sink, true); }), extract);
}

void tst_ZipArchive::damagedArchivesThrow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("extract");

    const QByteArray good = archiveOf({{QStringLiteral("a.txt"), sampleText()}, {QStringLiteral("b"), "bee"}});
    // Offset of the second local header, found by searching past the first signature.
    const int second = good.indexOf("PK\x03\x04", 4);
    const int central = good.indexOf("PK\x01\x02");
    QByteArray hugeCompressed = good;
    // Offset 18 is the compressed size; 0xfffffff0 points far past the end of the archive.
    putU32(hugeCompressed, 18, 0xfffffff0);
    QByteArray hugeUncompressed = good;
    // Offset 22 is the uncompressed size; the claim is huge but nothing read at load time depends
    // on it.
    putU32(hugeUncompressed, 22, 0xfffffff0);
    QByteArray longName = good;
    // Offset 26 is the name length; 65535 bytes of name cannot fit in this archive.
    putU16(longName, 26, 0xffff);
    QByteArray streamedWithoutDescriptor = good;
    // Flag bit 3 says sizes come in a data descriptor after the data, and a compressed size of 0
    // leaves the reader to look for one.
    putU16(streamedWithoutDescriptor, 6, 8);
    putU32(streamedWithoutDescriptor, 18, 0);

    // An empty load message marks a row whose archive loads, and an empty extraction message one
    // that is not extracted.
    QTest::newRow("empty file") << QByteArray() << NoHeader << QString();
    // Signatures fragments repeated a thousand times without a single valid header.
    QTest::newRow("only junk") << QByteArray("PK junk PK\x05\x06").repeated(1000) << NoHeader << QString();
    // Cutting 100 bytes before the second header ends the file inside the first entry's compressed
    // data.
    QTest::newRow("cut in the data") << good.left(second - 100) << CannotHandle << QString();
    QTest::newRow("cut in a header") << good.left(second + 10) << CannotHandle << QString();
    QTest::newRow("no central directory") << good.left(central) << CannotHandle << QString();
    // The end record is 22 bytes when there is no archive comment, which archiveOf never sets.
    QTest::newRow("no end record") << good.left(good.size() - 22) << CannotHandle << QString();
    QTest::newRow("size beyond the file") << hugeCompressed << CannotHandle << QString();
    QTest::newRow("name beyond the file") << longName << CannotHandle << QString();
    QTest::newRow("descriptor never found") << streamedWithoutDescriptor << CannotHandle << QString();
    // A size near 4 GB loads; extraction stops after the real data and reports a CRC-32 error, by
    // either path.
    QTest::newRow("claims 4 GB") << hugeUncompressed << QString() << QStringLiteral("File a.txt CRC32 check error");
}

void tst_ZipArchive::damagedArchivesThrow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, load);
    QFETCH(QString, extract);

    ZipPtr zip(new CTVKZipFile);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The same buffer is loaded directly so the row's exact bytes reach loadFromDevice.
    QCOMPARE(messageOf([&] { zip->loadFromDevice(&buffer); }), load);
    if (load.isEmpty()) {
        QCOMPARE(messageOf([&] { zip->entry(0)->data(); }), extract);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QCOMPARE(messageOf([&] { zip->entry(0)->extractToStream(&sink); }), extract);
    } else {
        // A refused load leaves the archive with no entries.
        QCOMPARE(zip->count(), 0);
    }
}

void tst_ZipArchive::tooManyEntries()
{
    // A tiny local header repeated: a million entries would be a million
    // objects, so the count stops where the format without Zip64 stops.
    QByteArray header(30, '\0');
    // Only the signature is filled in; zero sizes and a zero name length make every header 30
    // bytes long.
    putU32(header, 0, 0x04034b50);
    // 70000 headers exceed 65535, the largest entry count a 16-bit field can hold.
    const QByteArray bytes = header.repeated(70000);
    QCOMPARE(messageOf([&] { load(bytes); }), QString::fromLatin1(CannotHandle));
}

void tst_ZipArchive::extractAllWritesTree()
{
    QTemporaryDir out;
    // Covers a folder entry, a nested file, backslash separators, "." parts and a 250-character
    // name.
    ZipPtr zip = load(archiveOf({{QStringLiteral("top.txt"), "top"},
                                 {QStringLiteral("dir/"), QByteArray()},
                                 {QStringLiteral("dir/sub/deep.txt"), sampleText()},
                                 {QStringLiteral("win\\style\\name.txt"), "backslashes"},
                                 {QStringLiteral("./dot/./x"), "dots"},
                                 {QString(250, QLatin1Char('n')), "longest name"}}));
    zip->extractAll(out.path());
    auto read = [&](const QString &name) {
        QFile file(out.filePath(name));
        // A missing file reads as "missing" so the comparison shows which file was absent.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    QCOMPARE(read(QStringLiteral("top.txt")), QByteArray("top"));
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("dir"))).isDir());
    QCOMPARE(read(QStringLiteral("dir/sub/deep.txt")), sampleText());
    // Backslashes in the name become folders.
    QCOMPARE(read(QStringLiteral("win/style/name.txt")), QByteArray("backslashes"));
    // "./dot/./x" loses its "." parts and lands at dot/x.
    QCOMPARE(read(QStringLiteral("dot/x")), QByteArray("dots"));
    QCOMPARE(read(QString(250, QLatin1Char('n'))), QByteArray("longest name"));

    // Extracting again replaces the files.
    zip->extractEntry(0, out.path());
    QCOMPARE(read(QStringLiteral("top.txt")), QByteArray("top"));
}

void tst_ZipArchive::extractionRefusesUnsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("parent") << QStringLiteral("../evil.txt") << QStringLiteral("its path leaves the target folder");
    QTest::newRow("deep parent") << QStringLiteral("a/b/../../../evil.txt") << QStringLiteral("its path leaves the target folder");
    QTest::newRow("backslash parent") << QStringLiteral("..\\evil.txt") << QStringLiteral("its path leaves the target folder");
    QTest::newRow("absolute") << QStringLiteral("/tmp/evil.txt") << QStringLiteral("its path is absolute");
    QTest::newRow("backslash absolute") << QStringLiteral("\\evil.txt") << QStringLiteral("its path is absolute");
    QTest::newRow("drive") << QStringLiteral("C:/evil.txt") << QStringLiteral("its path names a drive");
    QTest::newRow("drive relative") << QStringLiteral("C:evil.txt") << QStringLiteral("its path names a drive");
    QTest::newRow("empty") << QStringLiteral("./") << QStringLiteral("its name is empty");
}

void tst_ZipArchive::extractionRefusesUnsafeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir root;
    // The target sits two levels deep, so a name that climbs out of it would still land inside
    // root and be found below.
    const QString target = root.filePath(QStringLiteral("a/b/target"));
    QDir().mkpath(target);
    ZipPtr zip = load(archiveOf({{name, "evil"}}));
    QCOMPARE(messageOf([&] { zip->extractAll(target); }),
             QStringLiteral("Entry %1 is not extracted: %2").arg(name, reason));
    // No file may exist anywhere under root, whether inside the target or beside it.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.next()));
}

void tst_ZipArchive::extractionRefusesSymbolicLinks()
{
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("target"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    QDir().mkpath(target);
    QDir().mkpath(outside);
    // A folder link inside the target points at a folder outside it.
    QVERIFY(QFile::link(outside, target + QStringLiteral("/link")));
    // A file link to a path outside; writing through it would create that file.
    QVERIFY(QFile::link(outside + QStringLiteral("/file.txt"), target + QStringLiteral("/file.txt")));

    for (const QString &name : {QStringLiteral("link/evil.txt"), QStringLiteral("file.txt")}) {
        ZipPtr zip = load(archiveOf({{name, "evil"}}));
        QCOMPARE(messageOf([&] { zip->extractAll(target); }),
                 QStringLiteral("Entry %1 is not extracted: its path passes through a symbolic link").arg(name));
    }
    // Both refusals must leave the outside folder untouched.
    QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void tst_ZipArchive::failedExtractionLeavesNoFile()
{
    QByteArray bytes = archiveOf({{QStringLiteral("good.txt"), "good"}, {QStringLiteral("bad.txt"), sampleText()}});
    const int second = bytes.indexOf("PK\x03\x04", 4);
    // The second name "bad.txt" is 7 bytes, so this flips a byte 100 bytes into its deflated data.
    bytes[second + 30 + 7 + 100] = char(bytes[second + 30 + 7 + 100] ^ 0x55);

    QTemporaryDir out;
    // A file already at the failing entry's path must keep its content when that entry fails.
    QFile previous(out.filePath(QStringLiteral("bad.txt")));
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("previous content");
    previous.close();

    ZipPtr zip = load(bytes);
    QVERIFY(!messageOf([&] { zip->extractAll(out.path()); }).isEmpty());
    const QStringList left = QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // good.txt is written, bad.txt is still there and no temporary file is left behind.
    QCOMPARE(left, QStringList({QStringLiteral("bad.txt"), QStringLiteral("good.txt")}));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("previous content"));
}

void tst_ZipArchive::failureStopsExtractionInArchiveOrder()
{
    // The third entry is large, so that extraction side by side would be
    // well past it when its CRC-32 fails; the ones after it are small.
    QList<QPair<QString, QByteArray>> entries{{QStringLiteral("first.txt"), "first"},
                                              {QStringLiteral("second/"), QByteArray()},
                                              {QStringLiteral("third.txt"), sampleText().repeated(80)}};
    for (int i = 0; i < 60; ++i)
        entries.append({QStringLiteral("later/%1.txt").arg(i), QByteArray::number(i)});
    QByteArray bytes = archiveOf(entries);
    // recordOffset with n = 2 finds the third local header.
    const int third = recordOffset(bytes, "PK\x03\x04", 2);
    // Offset 14 is the CRC-32; flipping its lowest bit keeps the data valid while the check fails.
    putU32(bytes, third + 14, qFromLittleEndian<quint32>(bytes.constData() + third + 14) ^ 1);

    // Five runs, because an order mix-up might show only in some of them.
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir out;
        ZipPtr zip = load(bytes);
        QCOMPARE(messageOf([&] { zip->extractAll(out.path()); }), QStringLiteral("File third.txt CRC32 check error"));
        // Only the two entries before the failing one exist; second is a folder, and no later/
        // entries appear.
        QCOMPARE(contentsOf(out.path()), QStringList({QStringLiteral("first.txt"), QStringLiteral("second")}));
    }
}

void tst_ZipArchive::laterEntryOfTheSameNameWins()
{
    QTemporaryDir out;
    // The first same.txt is large so that, written in any order other than the archive's, it would
    // be the one finishing last.
    ZipPtr zip = load(archiveOf({{QStringLiteral("same.txt"), sampleText().repeated(20)},
                                 {QStringLiteral("other.txt"), "other"},
                                 {QStringLiteral("./same.txt"), "later"}}));
    zip->extractAll(out.path());
    // "./same.txt" normalises to same.txt, so the folder holds two files, not three.
    QCOMPARE(contentsOf(out.path()), QStringList({QStringLiteral("other.txt"), QStringLiteral("same.txt")}));
    QFile same(out.filePath(QStringLiteral("same.txt")));
    QVERIFY(same.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll(), QByteArray("later"));
}

void tst_ZipArchive::unixPermissions_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("permissions");
    // Host 3 is Unix in the ZIP version-made-by byte; the mode is a Unix st_mode with the
    // regular-file type bits 0100000.
    QTest::newRow("executable") << 3 << 0100755u << 0755;
    QTest::newRow("owner only") << 3 << 0100700u << 0700;
    QTest::newRow("plain") << 3 << 0100644u << 0644;
    QTest::newRow("set-id and sticky bits dropped") << 3 << 0107755u << 0755;
    // 0555 becomes 0755: the owner write bit is always added.
    QTest::newRow("owner may always write") << 3 << 0100555u << 0755;
    QTest::newRow("no file type") << 3 << 0000751u << 0751;
    // No recorded mode falls back to 0666, like every non-Unix host and the symbolic link row.
    QTest::newRow("no mode recorded") << 3 << 0u << 0666;
    QTest::newRow("symbolic link as a plain file") << 3 << 0120777u << 0666;
    // Hosts 0 and 10 are MS-DOS and NTFS, whose modes are ignored.
    QTest::newRow("made on MS-DOS") << 0 << 0100755u << 0666;
    QTest::newRow("made on NTFS") << 10 << 0100755u << 0666;
}

void tst_ZipArchive::unixPermissions()
{
    QFETCH(int, host);
    QFETCH(uint, mode);
    QFETCH(int, permissions);

    QByteArray bytes = archiveOf({{QStringLiteral("dir/tool"), "#!/bin/sh\n"}});
    const int central = recordOffset(bytes, "PK\x01\x02");
    // Offset 4 of the central record is version made by: host in the high byte, spec version 20 in
    // the low byte.
    putU16(bytes, central + 4, quint16((host << 8) | 20));
    // Offset 38 holds the external attributes, whose high 16 bits carry the Unix mode.
    putU32(bytes, central + 38, mode << 16);
    ZipPtr zip = load(bytes);

    QTemporaryDir all;
    QTemporaryDir one;
    zip->extractAll(all.path());
    zip->extractEntry(0, one.path());
    // Both extraction paths must apply the same mode.
    for (const QString &folder : {all.path(), one.path()}) {
        const QString path = folder + QStringLiteral("/dir/tool");
        struct stat status {};
        // lstat rather than stat, so a symbolic link created from the mode would be seen as one
        // and fail S_ISREG.
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0);
        QVERIFY(S_ISREG(status.st_mode));
        // The expected bits are reduced by the umask; with umask 022, 0666 becomes 0644 and 0755
        // stays 0755.
        QCOMPARE(int(status.st_mode & 07777), permissions & ~int(currentUmask()));
        QFile tool(path);
        QVERIFY(tool.open(QIODevice::ReadOnly));
        QCOMPARE(tool.readAll(), QByteArray("#!/bin/sh\n"));
    }
}

void tst_ZipArchive::addedFileKeepsItsPermissions()
{
    QTemporaryDir source;
    const QString tool = source.filePath(QStringLiteral("tool"));
    QFile file(tool);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The file on disk becomes owner read-write-execute and group read-execute.
    QVERIFY(::chmod(QFile::encodeName(tool).constData(), 0750) == 0);

    ZipPtr zip(new CTVKZipFile);
    zip->addFile(QStringLiteral("tool"), tool);
    const QByteArray bytes = save(*zip);
    const int central = recordOffset(bytes, "PK\x01\x02");
    // The saved central record names Unix as host and keeps the regular-file type bits with 0750.
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + central + 4) >> 8, 3);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + central + 38) >> 16, 0100750u);

    QTemporaryDir out;
    load(bytes)->extractAll(out.path());
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("tool"))).permissions() & QFile::ExeOwner);
}

void tst_ZipArchive::descriptorCheckByte_data()
{
    QTest::addColumn<quint16>("flags");
    QTest::addColumn<QString>("checkFrom");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("opens");
    // 0x0009 sets bit 0 (encrypted) and bit 3 (data descriptor); 0x0001 sets encryption only.
    const quint16 descriptor = 0x0009;
    const quint16 plain = 0x0001;
    QTest::newRow("descriptor, CRC-32 byte") << descriptor << "crc" << QByteArray("right") << true;
    QTest::newRow("descriptor, time byte") << descriptor << "time" << QByteArray("right") << true;
    QTest::newRow("descriptor, CRC-32 byte, wrong password") << descriptor << "crc" << QByteArray("wrong") << false;
    QTest::newRow("descriptor, time byte, wrong password") << descriptor << "time" << QByteArray("wrong") << false;
    // A check byte matching neither the CRC-32 nor the time must fail even with the right
    // password.
    QTest::newRow("descriptor, another byte") << descriptor << "other" << QByteArray("right") << false;
    QTest::newRow("no descriptor, CRC-32 byte") << plain << "crc" << QByteArray("right") << true;
    // Without the descriptor bit only the CRC-32 byte is accepted.
    QTest::newRow("no descriptor, time byte") << plain << "time" << QByteArray("right") << false;
}

void tst_ZipArchive::descriptorCheckByte()
{
    QFETCH(quint16, flags);
    QFETCH(QString, checkFrom);
    QFETCH(QByteArray, password);
    QFETCH(bool, opens);

    // An encrypted deflated entry written by hand: sizes and CRC-32 in the
    // header and, with flag bit 3, again in a descriptor after the data.
    const QByteArray plain = sampleText();
    // Starting from 0 gives the plain CRC-32 of the text.
    const quint32 crc = ZipCodec::crc32(0, plain.constData(), plain.size());
    const quint16 time = 0x7d3a;
    // The two candidate check bytes must differ, or the crc and time rows could not be told apart.
    QVERIFY(quint8(time >> 8) != quint8(crc >> 24));
    // For the "other" row the check byte is built from both values.
    quint8 checkByte = quint8(~(crc >> 24) ^ (time >> 8));
    if (checkFrom == QLatin1String("crc"))
        checkByte = quint8(crc >> 24);
    else if (checkFrom == QLatin1String("time"))
        checkByte = quint8(time >> 8);
    // Fixed header bytes, so that a wrong password fails alike in every run.
    QByteArray data = QByteArray("eleven byte") + char(checkByte) + ZipCodec::deflate(plain);
    // The header and the data are encrypted together, as one stream.
    TVKZipEncryptEngine("right").encrypt(data.data(), data.size());

    const QByteArray name("entry.txt");
    auto sharedFields = [&](Record &record) {
        // Flags, method 8, time, date, CRC-32, compressed size including the 12-byte header,
        // uncompressed size.
        record.u16(flags).u16(8).u16(time).u16(0x5a21).u32(crc).u32(quint32(data.size())).u32(quint32(plain.size()));
        // Name length, then an extra field length of 0.
        record.u16(quint16(name.size())).u16(0);
    };
    Record local;
    // Local header signature, then version needed 20.
    local.u32(0x04034b50).u16(20);
    sharedFields(local);
    local.bytes(name).bytes(data);
    if (flags & 0x0008)
        local.u32(0x08074b50).u32(crc).u32(quint32(data.size())).u32(quint32(plain.size()));
    Record central;
    // Central record signature, version made by and version needed.
    central.u32(0x02014b50).u16(20).u16(20);
    sharedFields(central);
    // Comment length, disk number, internal and external attributes, then local header offset 0
    // and the name.
    central.u16(0).u16(0).u16(0).u32(0).u32(0).bytes(name);
    Record end;
    // End record signature, disk numbers 0 and 0, one entry on this disk and one in all.
    end.u32(0x06054b50).u16(0).u16(0).u16(1).u16(1);
    // Central directory size, then its offset, which equals the local part's length because it
    // follows directly; no comment.
    end.u32(quint32(central.data.size())).u32(quint32(local.data.size())).u16(0);

    ZipPtr zip = load(local.data + central.data + end.data);
    CTVKZipFileEntry *entry = zip->entry(0);
    entry->setPassword(password);
    QByteArray extracted;
    QCOMPARE(messageOf([&] { extracted = entry->data(); }),
             opens ? QString() : QStringLiteral("File password is incorrect"));
    if (opens)
        QCOMPARE(extracted, plain);
}

void tst_ZipArchive::missingFolder()
{
    ZipPtr zip = load(archiveOf({{QStringLiteral("a"), "data"}}));
    const QString missing = m_dir.filePath(QStringLiteral("missing"));
    // Both the whole-archive and the single-entry paths refuse a target folder that does not
    // exist.
    QCOMPARE(messageOf([&] { zip->extractAll(missing); }), QStringLiteral("The directory %1 does not exist").arg(missing));
    QCOMPARE(messageOf([&] { zip->extractEntry(0, missing); }), QStringLiteral("The directory %1 does not exist").arg(missing));
}

void tst_ZipArchive::saveOverLoadedFile()
{
    const QString path = m_dir.filePath(QStringLiteral("same.zip"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(archiveOf({{QStringLiteral("a"), sampleText()}}));
    file.close();

    ZipPtr zip(new CTVKZipFile);
    // Loading and saving use the same path, so the save must not destroy what entry 0 still needs
    // to read.
    zip->loadFromFile(path);
    zip->addEntry(QStringLiteral("b"), "added");
    zip->saveToFile(path);

    ZipPtr again(new CTVKZipFile);
    again->loadFromFile(path);
    QCOMPARE(again->count(), 2);
    // Entry 0 was loaded from the overwritten file and still reads correctly.
    QCOMPARE(again->entry(0)->data(), sampleText());
    QCOMPARE(again->entry(1)->data(), QByteArray("added"));
    // Only the archive itself may remain in the folder, with no temporary file beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("same.zip")});
}

void tst_ZipArchive::helpers()
{
    const QString archive = m_dir.filePath(QStringLiteral("helpers.zip"));
    const QString notArchive = m_dir.filePath(QStringLiteral("text.txt"));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The archive is password protected, so the helpers' password argument matters below.
    file.write(archiveOf({{QStringLiteral("in/entry.txt"), "entry"}}, 8, "pw"));
    file.close();
    QFile text(notArchive);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(sampleText());
    text.close();

    QVERIFY(TVKZipUtils::isZipFile(archive));
    QVERIFY(!TVKZipUtils::isZipFile(notArchive));
    // A path that does not exist is simply not a zip file.
    QVERIFY(!TVKZipUtils::isZipFile(m_dir.filePath(QStringLiteral("absent.zip"))));

    QByteArray data;
    QVERIFY(TVKZipUtils::readEntry(archive, QStringLiteral("in/entry.txt"), &data, "pw"));
    QCOMPARE(data, QByteArray("entry"));
    // A wrong password or an absent entry name both give false rather than throwing.
    QVERIFY(!TVKZipUtils::readEntry(archive, QStringLiteral("in/entry.txt"), &data, "wrong password"));
    QVERIFY(!TVKZipUtils::readEntry(archive, QStringLiteral("absent"), &data, "pw"));

    QTemporaryDir out;
    // Without the password extraction fails; with it the nested file appears.
    QVERIFY(!TVKZipUtils::extractAll(archive, out.path()));
    QVERIFY(TVKZipUtils::extractAll(archive, out.path(), "pw"));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("in/entry.txt"))));
    // A target folder that does not exist also gives false.
    QVERIFY(!TVKZipUtils::extractAll(archive, out.filePath(QStringLiteral("absent")), "pw"));
}

QTEST_GUILESS_MAIN(tst_ZipArchive)
#include "tst_ziparchive.moc"
