/*
 * Holds one zip entry: its header fields, its name in raw and decoded form, and a handle to its
 * stored (compressed, possibly encrypted) bytes. Data comes from memory, a stream, or a source
 * file read lazily by ensureStored. A loaded entry keeps a position in the archive device instead
 * of a copy. extract decrypts and inflates through chunked sources and sinks, checking size and
 * CRC-32 at the end. The write methods build the local and central records, streaming large source
 * files in parallel chunks and patching the header sizes afterwards.
 */
#include "CTVKZipFileEntry.h"

#include "TVKException.h"
#include "TVKMessages.h"
#include "TVKZipDecryptEngine.h"
#include "TVKZipEncryptEngine.h"
#include "VBlockMemoryStream.h"
#include "VMemoryStream.h"
#include "ZipConstants.h"
#include "ZipDeviceReader.h"
#include "ZipPipeline.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QtEndian>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace ZipConstants;

namespace {

// Deflate cannot expand data more than this; an entry claiming more is
// damaged, and is not given a buffer of the size it claims.
constexpr qint64 MaxDeflateRatio = 1032;

[[noreturn]] void fail(const char *message)
{
    throw TVKException(QLatin1String(message));
}

void require(bool ok)
{
    if (!ok)
        fail(TVKMessages::CannotHandle);
}

} // namespace

// Collects one record in memory and writes it with a single write, so a short write fails the
// whole record through require.
class RecordWriter
{
public:
    void u16(quint16 value) { append(qToLittleEndian(value)); }
    void u32(quint32 value) { append(qToLittleEndian(value)); }
    void bytes(const QByteArray &data) { m_bytes += data; }
    void writeTo(QIODevice *device) const { require(device->write(m_bytes) == m_bytes.size()); }

private:
    template <typename T>
    void append(T value) { m_bytes.append(reinterpret_cast<const char *>(&value), sizeof value); }
    QByteArray m_bytes;
};

namespace {

quint32 checked32(qint64 value)
{
    // Every size and offset written must fit in 32 bits and stay below Zip64Marker; anything
    // larger throws CannotHandle.
    require(value >= 0 && value < qint64(Zip64Marker));
    return quint32(value);
}

QString decodeName(const QByteArray &raw, quint16 flags)
{
    if (flags & FlagUtf8Name)
        return QString::fromUtf8(raw);
    // Archives from Windows carry names in the code page of their maker,
    // for this maker's programs GBK; names that are valid UTF-8 are taken so.
    QTextCodec::ConverterState state;
    // Decoding through a converter state counts invalid sequences, so the UTF-8 attempt can be
    // rejected.
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    if (QTextCodec *gbk = QTextCodec::codecForName("GBK"))
        return gbk->toUnicode(raw);
    return QString::fromLatin1(raw);
}

// Removes the Zip64 field from an extra field, which this library never
// writes: kept, it would make readers expect 64-bit sizes.
QByteArray withoutZip64(const QByteArray &extra, QByteArray *zip64)
{
    QByteArray kept;
    int pos = 0;
    // Walks tag-length-data fields. A field whose length runs past the end stops the walk, and
    // then the extra field is returned unchanged.
    while (pos + 4 <= extra.size()) {
        const quint16 tag = qFromLittleEndian<quint16>(extra.constData() + pos);
        const int length = qFromLittleEndian<quint16>(extra.constData() + pos + 2);
        if (pos + 4 + length > extra.size())
            break;
        if (tag == Zip64ExtraTag)
            *zip64 = extra.mid(pos + 4, length);
        else
            kept += extra.mid(pos, 4 + length);
        pos += 4 + length;
    }
    return pos == extra.size() ? kept : extra;
}

} // namespace

CTVKZipFileEntry::CTVKZipFileEntry(const QString &fileName)
    : m_fileName(fileName)
{
    // A UTF-8 length that differs from the UTF-16 length means some character is not ASCII, and
    // the name is then flagged as UTF-8.
    m_rawName = fileName.toUtf8();
    if (m_rawName.size() != fileName.size())
        m_flags |= FlagUtf8Name;
    setLastModified(QDateTime::currentDateTime());
    // New entries default to a Unix mode of 0755 with the DOS directory bit for folders and 0644
    // for files, stored in the high 16 bits.
    m_externalAttributes = isDirectory() ? (((UnixDirectory | 0755) << 16) | DosDirectoryAttribute)
                                         : ((UnixRegularFile | 0644) << 16);
}

void *CTVKZipFileEntry::interfaceFor(const char *interfaceName)
{
    if (std::strcmp(interfaceName, "ITVKZipFileEntry") == 0)
        return static_cast<ITVKZipFileEntry *>(this);
    if (std::strcmp(interfaceName, "ITVKZipPersistent") == 0)
        return static_cast<ITVKZipPersistent *>(this);
    return VInterfaceObject::interfaceFor(interfaceName);
}

quint32 CTVKZipFileEntry::compressedSize() const
{
    // Sizes and CRC of an entry added from a file are known only after the file is loaded, which
    // ensureMeasured triggers.
    ensureMeasured();
    return quint32(m_compressedSize);
}

quint32 CTVKZipFileEntry::uncompressedSize() const
{
    ensureMeasured();
    return quint32(m_uncompressedSize);
}

quint32 CTVKZipFileEntry::crc32() const
{
    ensureMeasured();
    return m_crc32;
}

QDateTime CTVKZipFileEntry::lastModified() const
{
    // DOS date and time: year-1980 in bits 9 and up, month in bits 5 to 8, day in bits 0 to 4;
    // seconds are stored halved.
    const QDate date(1980 + (m_date >> 9), (m_date >> 5) & 0x0f, m_date & 0x1f);
    const QTime time(m_time >> 11, (m_time >> 5) & 0x3f, (m_time & 0x1f) * 2);
    return QDateTime(date, time);
}

void CTVKZipFileEntry::setLastModified(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // Years are clamped to 1980 to 2107, the span seven bits can hold. For example, 2024-03-15
    // gives (44 << 9) | (3 << 5) | 15 = 22639. Odd seconds round down.
    m_date = quint16(((qBound(1980, date.year(), 2107) - 1980) << 9) | (date.month() << 5) | date.day());
    m_time = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
}

bool CTVKZipFileEntry::isDirectory() const
{
    return m_fileName.endsWith(QLatin1Char('/')) || m_fileName.endsWith(QLatin1Char('\\'));
}

void CTVKZipFileEntry::checkPasswordLength() const
{
    if (m_password.size() > MaxPasswordLength)
        fail(TVKMessages::PasswordTooLong);
}

bool CTVKZipFileEntry::passwordAccepted(TVKZipDecryptEngine &engine, const char *header) const
{
    // Writers that put the CRC-32 after the data may not know it when they
    // write the header: Info-ZIP checks against the time then, this
    // library's own writers against the CRC-32 all the same.
    const quint8 crcByte = quint8(m_crc32 >> 24);
    // With a data descriptor, a header whose check byte matches either the CRC's high byte or the
    // high byte of the time is accepted.
    if (m_flags & FlagDataDescriptor)
        return engine.readHeader(header, {crcByte, quint8(m_time >> 8)});
    return engine.readHeader(header, {crcByte});
}

int CTVKZipFileEntry::unixPermissions() const
{
    // Permission bits count only in attributes made on a Unix host; any other host yields 0,
    // meaning none recorded.
    if ((m_versionMadeBy >> 8) != HostUnix)
        return 0;
    const quint32 mode = m_externalAttributes >> 16;
    const quint32 type = mode & UnixFileTypeMask;
    // Some writers give the bits without the file type. A symbolic link is
    // written as a plain file holding its target, without its bits.
    if (type != UnixRegularFile && type != 0)
        return 0;
    const int permissions = int(mode & UnixPermissionMask);
    // The owner always keeps reading and writing, so that a later install or
    // clean-up can replace the file; no bits at all means none recorded.
    return permissions ? (permissions | 0600) : 0;
}

QByteArray CTVKZipFileEntry::zlibHeader(quint16 flags)
{
    static const char levels[] = {char(0x9c), char(0xda), char(0x5e), char(0x01)};
    // The second zlib header byte is chosen from the table by the two deflate option bits of the
    // flags.
    const char header[] = {char(0x78), levels[(flags & FlagDeflateOptions) >> 1]};
    return QByteArray(header, 2);
}

void CTVKZipFileEntry::setData(const QByteArray &data, quint16 method)
{
    // Clearing the source file makes the entry memory-backed, so releaseSourceFileData no longer
    // drops its bytes.
    m_sourceFile.clear();
    storeWhole(data, method);
}

void CTVKZipFileEntry::storeWhole(const QByteArray &data, quint16 method)
{
    checkPasswordLength();
    if (method != MethodStored && method != MethodDeflated)
        throw TVKException(QString::fromLatin1(TVKMessages::UnknownMethod).arg(int(method)));
    m_method = method;
    // The CRC-32 and uncompressed size describe the data before compression. The earlier option,
    // encryption and descriptor flags are cleared because they describe old data.
    m_crc32 = ZipCodec::crc32(0, data.constData(), data.size());
    m_uncompressedSize = data.size();
    m_flags &= ~(FlagEncrypted | FlagDeflateOptions | FlagDataDescriptor);

    QByteArray stored = method == MethodDeflated ? ZipCodec::deflate(data) : data;
    if (!m_password.isEmpty()) {
        m_flags |= FlagEncrypted;
        TVKZipEncryptEngine engine(m_password);
        // Encryption runs after compression. The header's check byte is the CRC's high byte, which
        // passwordAccepted compares when reading.
        const QByteArray header = engine.header(quint8(m_crc32 >> 24));
        engine.encrypt(stored.data(), stored.size());
        stored.prepend(header);
    }
    const qint64 size = stored.size();
    storeBytes(std::make_shared<VMemoryStream>(stored), size);
}

void CTVKZipFileEntry::storeBytes(const std::shared_ptr<QIODevice> &stored, qint64 size)
{
    m_measured = true;
    m_stored = stored;
    m_storedFd = -1;
    m_storedOffset = 0;
    m_compressedSize = size;
    // Both sizes are checked only after they are stored, so an oversized entry throws with its
    // fields already replaced.
    checked32(m_compressedSize);
    checked32(m_uncompressedSize);
}

void CTVKZipFileEntry::setDataFromStream(QIODevice *source, quint16 method, bool largeFile)
{
    m_sourceFile.clear();
    if (!largeFile) {
        storeWhole(source->readAll(), method);
        return;
    }
    // Only unencrypted deflate can be streamed, because the encryption header needs the CRC-32
    // before any data is written.
    if (method != MethodDeflated || !m_password.isEmpty())
        fail(TVKMessages::LargeFileCompress);

    auto blocks = std::make_shared<VBlockMemoryStream>();
    blocks->open(QIODevice::ReadWrite);
    qint64 inputSize = 0;
    ZipCodec::deflateStream(
        [source](char *data, qint64 size) { return qMax<qint64>(source->read(data, size), 0); },
        [&blocks](const char *data, qint64 size) { blocks->write(data, size); },
        &inputSize, &m_crc32);
    m_method = method;
    m_uncompressedSize = inputSize;
    m_flags &= ~(FlagEncrypted | FlagDeflateOptions | FlagDataDescriptor);
    storeBytes(blocks, blocks->size());
}

void CTVKZipFileEntry::setSourceFile(const QString &path, quint16 method)
{
    if (method != MethodStored && method != MethodDeflated)
        throw TVKException(QString::fromLatin1(TVKMessages::UnknownMethod).arg(int(method)));
    checkPasswordLength();
    m_sourceFile = path;
    m_method = method;
    // Nothing is read now; the sizes and CRC stay unknown until ensureStored loads the file.
    m_measured = false;
    struct stat status {};
    // If stat fails, the earlier attributes stay, which for a new entry are the default regular
    // file with mode 0644.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        m_externalAttributes = (UnixRegularFile | (status.st_mode & UnixPermissionMask)) << 16;
    m_stored.reset();
    m_storedFd = -1;
    setLastModified(QFileInfo(path).lastModified());
}

void CTVKZipFileEntry::ensureMeasured() const
{
    if (!m_measured)
        ensureStored();
}

bool CTVKZipFileEntry::streamsSourceFile() const
{
    // Only a file not yet loaded and larger than WholeDeflateLimit counts as streamed.
    return !m_stored && !m_sourceFile.isEmpty() && QFileInfo(m_sourceFile).size() > ZipCodec::WholeDeflateLimit;
}

void CTVKZipFileEntry::prepareStoredData(bool streamLargeFiles) const
{
    // Runs on a pipeline worker. When the save will stream this file straight into the archive,
    // loading it here would only waste memory.
    if (!(streamLargeFiles && streamsSourceFile()))
        ensureStored();
}

void CTVKZipFileEntry::ensureStored() const
{
    if (m_stored || m_sourceFile.isEmpty())
        return;
    // Loading is a lazy cache behind const accessors, hence the const_cast.
    auto *self = const_cast<CTVKZipFileEntry *>(this);
    QFile file(m_sourceFile);
    if (!file.open(QIODevice::ReadOnly))
        throw TVKException(QStringLiteral("Cannot read the file %1").arg(m_sourceFile));
    // Large unencrypted deflated files are compressed as a stream into block memory; all others
    // are read whole.
    const bool stream = m_method == MethodDeflated && m_password.isEmpty()
        && file.size() > ZipCodec::WholeDeflateLimit;
    if (stream)
        self->setDataFromStream(&file, m_method, true);
    else
        self->storeWhole(file.readAll(), m_method);
    // setDataFromStream clears m_sourceFile, so it is restored here. The entry must stay
    // file-backed so its bytes can be released and read again later.
    self->m_sourceFile = file.fileName();
}

qint64 CTVKZipFileEntry::pendingInputSize(bool streamLargeFiles) const
{
    // Zero cost for work the pipeline will not do: bytes already stored, no source file, or a file
    // streamed at write time.
    if (m_stored || m_sourceFile.isEmpty() || (streamLargeFiles && streamsSourceFile()))
        return 0;
    return QFileInfo(m_sourceFile).size();
}

void CTVKZipFileEntry::releaseSourceFileData()
{
    // Only file-backed entries drop their bytes; the file can be read again. Sizes and CRC stay
    // measured.
    if (!m_sourceFile.isEmpty()) {
        m_stored.reset();
        m_storedFd = -1;
    }
}

bool CTVKZipFileEntry::decompressZLibData(const QByteArray &data, int size, QByteArray *result) const
{
    result->resize(size);
    // inflateExact is the fast path; the zlib path below runs only when it fails.
    if (ZipCodec::inflateExact(data.constData(), data.size(), result->data(), size))
        return true;

    // The fast path only takes data that inflate to exactly the size; every
    // other case goes through zlib, which tells a damaged stream from a short one.
    const QByteArray input = zlibHeader(m_flags) + data;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        fail(TVKMessages::DataError);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    zs.avail_in = uInt(input.size());
    zs.next_out = reinterpret_cast<Bytef *>(result->data());
    zs.avail_out = uInt(size);
    int status = Z_OK;
    // Inflates until the output is full or zlib stops. Z_BUF_ERROR counts as a short stream, not a
    // damaged one, and is caught by the size check.
    while (zs.avail_out > 0 && status == Z_OK)
        status = inflate(&zs, Z_NO_FLUSH);
    const qint64 produced = size - zs.avail_out;
    inflateEnd(&zs);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        fail(TVKMessages::DataError);
    if (produced != size) {
        result->clear();
        // A short result returns false. extract then passes nothing on, and its size check throws
        // CrcError.
        return false;
    }
    return true;
}

void CTVKZipFileEntry::extract(const ZipCodec::Sink &sink) const
{
    ensureStored();
    if (m_method != MethodStored && m_method != MethodDeflated && m_method != MethodBzip2)
        throw TVKException(QString::fromLatin1(TVKMessages::UnknownMethod).arg(int(m_method)));
    require(m_stored != nullptr);

    qint64 position = m_storedOffset;
    qint64 left = m_compressedSize;
    // Each read is capped by left, so the reader never runs past this entry's compressed bytes
    // into the next record.
    auto readStored = [this, &position, &left](char *data, qint64 size) -> qint64 {
        const qint64 got = readStoredAt(position, data, qMin(size, left));
        position += got;
        left -= got;
        return got;
    };

    std::unique_ptr<TVKZipDecryptEngine> engine;
    if (isEncrypted()) {
        char header[TVKZipKeys::HeaderSize];
        engine = std::make_unique<TVKZipDecryptEngine>(m_password);
        // The encryption header is taken from the stored bytes first, so left then counts only the
        // data after it.
        if (readStored(header, sizeof header) != sizeof header || !passwordAccepted(*engine, header))
            fail(TVKMessages::WrongPassword);
    }
    // Bzip2 passes the method check but is refused here, after the password check, so a wrong
    // password is reported first.
    if (m_method == MethodBzip2)
        fail(TVKMessages::CannotHandle);

    const ZipCodec::Source source = [&](char *data, qint64 size) {
        const qint64 got = readStored(data, size);
        if (engine && got > 0)
            engine->decrypt(data, got);
        return got;
    };
    quint32 crc = 0;
    qint64 produced = 0;
    // Every byte passed to the caller goes through the running CRC and count checked at the end.
    const ZipCodec::Sink checked = [&](const char *data, qint64 size) {
        crc = ZipCodec::crc32(crc, data, size);
        produced += size;
        sink(data, size);
    };

    if (m_method == MethodStored) {
        // The buffer holds at least one byte, so an empty entry still gets a valid buffer and the
        // loop ends at once.
        QByteArray chunk(int(qMin<qint64>(ZipCodec::ChunkSize, qMax<qint64>(left, 1))), Qt::Uninitialized);
        for (qint64 got; (got = source(chunk.data(), chunk.size())) > 0;)
            checked(chunk.constData(), got);
    } else if (left <= ZipCodec::WholeInflateLimit && m_uncompressedSize <= ZipCodec::WholeInflateLimit
               && m_uncompressedSize <= left * MaxDeflateRatio + 1024) {
        QByteArray compressed(int(left), Qt::Uninitialized);
        require(source(compressed.data(), compressed.size()) == compressed.size());
        QByteArray result;
        if (decompressZLibData(compressed, int(m_uncompressedSize), &result))
            checked(result.constData(), result.size());
    } else if (ZipCodec::inflateStream(source, m_uncompressedSize, checked) < 0) {
        fail(TVKMessages::DataError);
    }
    // Both the byte count and the CRC-32 must match the record, whichever path produced the data.
    if (produced != m_uncompressedSize || crc != m_crc32)
        throw TVKException(QString::fromLatin1(TVKMessages::CrcError).arg(m_fileName));
}

qint64 CTVKZipFileEntry::readStoredAt(qint64 position, char *data, qint64 size) const
{
    if (size <= 0)
        return 0;
    // Entries of one archive file are read by several threads at once, so
    // file reads carry their own position.
    if (m_storedFd >= 0) {
        qint64 total = 0;
        while (total < size) {
            // pread retries on EINTR and ends early at end of file, so a short result means the
            // archive is truncated.
            const ssize_t got = ::pread(m_storedFd, data + total, size_t(size - total), off_t(position + total));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            total += got;
        }
        return total;
    }
    // A device without a file handle is shared through seek and read, and a failed seek reads
    // nothing.
    if (!m_stored->seek(position))
        return 0;
    return qMax<qint64>(m_stored->read(data, size), 0);
}

QByteArray CTVKZipFileEntry::storedData() const
{
    ensureStored();
    // The raw stored bytes, including any encryption header, are neither decrypted nor inflated.
    QByteArray bytes(int(m_compressedSize), Qt::Uninitialized);
    require(readStoredAt(m_storedOffset, bytes.data(), bytes.size()) == bytes.size());
    return bytes;
}

QByteArray CTVKZipFileEntry::data() const
{
    QByteArray result;
    // Reserve what the entry claims only as far as its stored bytes could
    // really inflate; a damaged size must not allocate gigabytes.
    ensureStored();
    // The reservation is also capped at 1 << 30 bytes; append still grows the buffer if the data
    // turns out longer.
    result.reserve(int(qMin<qint64>(m_uncompressedSize, qMin<qint64>(m_compressedSize * MaxDeflateRatio + 1024, 1 << 30))));
    extract([&result](const char *data, qint64 size) { result.append(data, int(size)); });
    return result;
}

void CTVKZipFileEntry::extractToStream(QIODevice *target, bool largeFile) const
{
    // A large-file target is accepted only for unencrypted deflated entries.
    if (largeFile && (isEncrypted() || m_method != MethodDeflated))
        fail(TVKMessages::LargeFileExtract);
    extract([target](const char *data, qint64 size) {
        if (target->write(data, size) != size)
            fail(TVKMessages::WriteFileError);
    });
}

void CTVKZipFileEntry::setFileNameBytes(const QByteArray &raw)
{
    m_rawName = raw;
    // Decoding depends on the UTF-8 flag, so m_flags must be set before the name bytes.
    m_fileName = decodeName(raw, m_flags);
}

void CTVKZipFileEntry::readLocalRecord(ZipDeviceReader &reader, const std::shared_ptr<QIODevice> &keptSource)
{
    quint32 compressed = 0;
    quint32 uncompressed = 0;
    quint16 nameLength = 0;
    quint16 extraLength = 0;
    QByteArray rawName;
    QByteArray extra;
    // The signature has already been consumed by the caller; fields follow in local header order
    // up to the name and extra field.
    require(reader.readU16(&m_versionNeeded) && reader.readU16(&m_flags) && reader.readU16(&m_method)
            && reader.readU16(&m_time) && reader.readU16(&m_date) && reader.readU32(&m_crc32)
            && reader.readU32(&compressed) && reader.readU32(&uncompressed)
            && reader.readU16(&nameLength) && reader.readU16(&extraLength)
            && reader.readBytes(nameLength, &rawName) && reader.readBytes(extraLength, &extra));
    setFileNameBytes(rawName);
    m_compressedSize = compressed;
    m_uncompressedSize = uncompressed;

    QByteArray zip64;
    m_extra = withoutZip64(extra, &zip64);
    int zip64Pos = 0;
    // The Zip64 field holds 64-bit values in order, uncompressed size first, and only for the
    // sizes marked by Zip64Marker. Values that do not fit in 32 bits are still refused.
    auto takeZip64 = [&zip64, &zip64Pos](qint64 *size) {
        require(zip64Pos + 8 <= zip64.size());
        *size = qFromLittleEndian<qint64>(zip64.constData() + zip64Pos);
        zip64Pos += 8;
        checked32(*size);
    };
    if (uncompressed == Zip64Marker)
        takeZip64(&m_uncompressedSize);
    if (compressed == Zip64Marker)
        takeZip64(&m_compressedSize);

    const qint64 dataStart = reader.pos();
    // A Zip64 field in the header means the descriptor after the data carries 64-bit sizes.
    const bool wideDescriptor = !zip64.isNull();
    // A writer that streamed the entry could not know its sizes, and gives
    // them only in the descriptor after the data: the descriptor is the one
    // whose compressed size reaches back to the start of the data.
    if ((m_flags & FlagDataDescriptor) && m_compressedSize == 0) {
        bool found = false;
        quint32 signature = 0;
        while (!found && reader.findSignature({DataDescriptorSignature}, &signature)) {
            const qint64 candidate = reader.pos();
            quint32 crc = 0, size32 = 0;
            quint64 compressedSize = 0, uncompressedSize = 0;
            bool read = reader.readU32(&signature) && reader.readU32(&crc);
            if (wideDescriptor) {
                read = read && reader.readU64(&compressedSize) && reader.readU64(&uncompressedSize);
            } else {
                read = read && reader.readU32(&size32);
                compressedSize = size32;
                read = read && reader.readU32(&size32);
                uncompressedSize = size32;
            }
            // A match needs a compressed size equal to the distance from the data start to this
            // signature. The next search starts one byte further on, so false hits inside the data
            // are skipped.
            found = read && compressedSize == quint64(candidate - dataStart);
            if (found) {
                m_compressedSize = qint64(compressedSize);
                m_uncompressedSize = qint64(qMin<quint64>(uncompressedSize, Zip64Marker));
                checked32(m_uncompressedSize);
            }
            reader.seek(candidate + 1);
        }
        // The position returns to the data start, so the data and then the descriptor are read
        // again in order below.
        require(found);
        reader.seek(dataStart);
    }
    require(m_compressedSize <= reader.remaining());

    // With a kept archive file, only the data's offset is recorded and the bytes are skipped. The
    // file descriptor enables pread from several threads.
    if (keptSource) {
        m_stored = keptSource;
        auto *file = qobject_cast<QFile *>(keptSource.get());
        m_storedFd = file ? file->handle() : -1;
        m_storedOffset = dataStart;
        reader.seek(dataStart + m_compressedSize);
    } else {
        // Without a kept source, the bytes are copied into memory, because the device may not
        // outlive the archive.
        QByteArray bytes;
        require(reader.readBytes(m_compressedSize, &bytes));
        m_stored = std::make_shared<VMemoryStream>(bytes);
        m_storedFd = -1;
        m_storedOffset = 0;
    }

    if (m_flags & FlagDataDescriptor) {
        const qint64 descriptorStart = reader.pos();
        const bool wide = wideDescriptor;
        quint32 signature = 0;
        quint32 crc = 0;
        // Only the descriptor's CRC-32 is taken; its sizes are skipped (16 bytes wide, 8 narrow).
        // If no signature is found, the position is restored.
        if (reader.remaining() >= (wide ? Zip64DataDescriptorSize : DataDescriptorSize)
            && reader.readU32(&signature) && signature == DataDescriptorSignature && reader.readU32(&crc)) {
            m_crc32 = crc;
            reader.seek(reader.pos() + (wide ? 16 : 8));
        } else {
            reader.seek(descriptorStart);
        }
    }
}

void CTVKZipFileEntry::readCentralRecord(ZipDeviceReader &reader, bool updateEntry)
{
    quint16 versionMadeBy = 0, diskNumberStart = 0, internalAttributes = 0;
    quint16 nameLength = 0, extraLength = 0, commentLength = 0;
    quint32 externalAttributes = 0, localHeaderOffset = 0;
    quint16 ignored16 = 0;
    quint32 ignored32 = 0;
    QByteArray name, extra, comment;
    require(reader.readU16(&versionMadeBy) && reader.readU16(&ignored16) && reader.readU16(&ignored16)
            && reader.readU16(&ignored16) && reader.readU16(&ignored16) && reader.readU16(&ignored16)
            && reader.readU32(&ignored32) && reader.readU32(&ignored32) && reader.readU32(&ignored32)
            && reader.readU16(&nameLength) && reader.readU16(&extraLength) && reader.readU16(&commentLength)
            && reader.readU16(&diskNumberStart) && reader.readU16(&internalAttributes)
            && reader.readU32(&externalAttributes) && reader.readU32(&localHeaderOffset)
            && reader.readBytes(nameLength, &name) && reader.readBytes(extraLength, &extra)
            && reader.readBytes(commentLength, &comment));
    // With updateEntry false, the record is parsed only to move the reader past it.
    if (!updateEntry)
        return;
    // Name, sizes and CRC in the central record are read but ignored; the local header's values
    // stay.
    m_versionMadeBy = versionMadeBy;
    m_diskNumberStart = diskNumberStart;
    m_internalAttributes = internalAttributes;
    m_externalAttributes = externalAttributes;
    m_localHeaderOffset = localHeaderOffset;
    m_comment = comment;
}

// The fields that the local header and the central record share, in the
// order both hold them.
void CTVKZipFileEntry::writeSharedFields(RecordWriter &record) const
{
    // Sizes go through checked32, so a record that cannot be stored in 32 bits throws before
    // anything is written.
    record.u16(m_flags);
    record.u16(m_method);
    record.u16(m_time);
    record.u16(m_date);
    record.u32(m_crc32);
    record.u32(checked32(m_compressedSize));
    record.u32(checked32(m_uncompressedSize));
    record.u16(quint16(m_rawName.size()));
    record.u16(quint16(m_extra.size()));
}

void CTVKZipFileEntry::writeLocalHeader(QIODevice *device)
{
    // The offset is kept for the central record, which is why all local records must be written
    // before writeCentralRecord.
    m_localHeaderOffset = checked32(device->pos());
    RecordWriter header;
    header.u32(LocalHeaderSignature);
    header.u16(m_versionNeeded);
    writeSharedFields(header);
    header.bytes(m_rawName);
    header.bytes(m_extra);
    header.writeTo(device);
}

void CTVKZipFileEntry::writeStreamedSourceFile(QIODevice *device)
{
    checkPasswordLength();
    QFile file(m_sourceFile);
    if (!file.open(QIODevice::ReadOnly))
        throw TVKException(QStringLiteral("Cannot read the file %1").arg(m_sourceFile));
    const qint64 size = checked32(file.size());
    const int fd = file.handle();
    auto readAt = [this, fd](qint64 offset, QByteArray *chunk) {
        for (qint64 done = 0; done < chunk->size();) {
            const ssize_t got = ::pread(fd, chunk->data() + done, size_t(chunk->size() - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw TVKException(QStringLiteral("Cannot read the file %1").arg(m_sourceFile));
            done += got;
        }
    };
    const qint64 chunkSize = ZipCodec::DeflateChunkSize;
    // At least one chunk, even for an empty file, so the deflate stream gets its final block. For
    // example, a 0-byte file gives one chunk of length 0.
    const int chunks = int(qMax<qint64>(1, (size + chunkSize - 1) / chunkSize));
    auto chunkLength = [&](int i) { return qMin(chunkSize, size - i * chunkSize); };

    // The descriptor flag is cleared because the real sizes are patched into the header below
    // instead.
    m_flags &= ~(FlagEncrypted | FlagDeflateOptions | FlagDataDescriptor);
    m_crc32 = 0;
    m_compressedSize = 0;
    m_uncompressedSize = 0;
    // The encryption header's check byte is the CRC-32's, which a first
    // pass over the file gives.
    std::unique_ptr<TVKZipEncryptEngine> engine;
    quint32 expectedCrc = 0;
    if (!m_password.isEmpty()) {
        QByteArray chunk;
        for (int i = 0; i < chunks; ++i) {
            chunk.resize(int(chunkLength(i)));
            readAt(i * chunkSize, &chunk);
            // The first pass only computes the CRC-32 for the encryption header's check byte.
            expectedCrc = ZipCodec::crc32(expectedCrc, chunk.constData(), chunk.size());
        }
        m_flags |= FlagEncrypted;
        engine = std::make_unique<TVKZipEncryptEngine>(m_password);
    }
    // The header goes out with a CRC and sizes of zero; the values are patched in once all the
    // data is written.
    writeLocalHeader(device);
    const qint64 dataStart = device->pos();
    if (engine) {
        const QByteArray header = engine->header(quint8(expectedCrc >> 24));
        require(device->write(header) == header.size());
        m_compressedSize += header.size();
    }

    // Chunks are read by position and deflated on worker threads; the
    // writer joins them in order. A few chunks ahead bound the memory.
    std::vector<QByteArray> pieces(static_cast<size_t>(chunks));
    std::vector<quint32> crcs(static_cast<size_t>(chunks));
    const int threads = ZipPipeline::defaultThreads();
    // At most threads + 1 chunks are read or compressed ahead of the writer.
    ZipPipeline pipeline(
        chunks, threads, threads + 1, [](int) { return 1; },
        [&](int i) {
            QByteArray input(int(chunkLength(i)), Qt::Uninitialized);
            readAt(i * chunkSize, &input);
            crcs[size_t(i)] = ZipCodec::crc32(0, input.constData(), input.size());
            if (m_method == MethodStored) {
                pieces[size_t(i)] = input;
                return;
            }
            const QByteArray stream = ZipCodec::deflate(input);
            // Each chunk is deflated on its own and has its final block removed, except the last,
            // so the pieces join into one stream.
            pieces[size_t(i)] = i + 1 == chunks ? stream : ZipCodec::withoutFinalBlock(stream);
        });
    for (int i = 0; i < chunks; ++i) {
        pipeline.waitFor(i);
        QByteArray &piece = pieces[size_t(i)];
        // Encryption runs on this thread, in chunk order.
        if (engine)
            engine->encrypt(piece.data(), piece.size());
        require(device->write(piece) == piece.size());
        m_compressedSize += piece.size();
        // crc32_combine joins the chunk CRCs in order into the CRC of the whole file.
        m_crc32 = quint32(crc32_combine(m_crc32, crcs[size_t(i)], z_off_t(chunkLength(i))));
        piece = QByteArray();
        pipeline.release(i);
    }
    // A CRC that differs from the first pass means the file changed between the passes, and the
    // header's check byte would be wrong.
    if (engine && m_crc32 != expectedCrc)
        throw TVKException(QStringLiteral("Cannot read the file %1").arg(m_sourceFile));
    m_uncompressedSize = size;
    checked32(m_compressedSize);
    m_measured = true;

    const qint64 dataEnd = device->pos();
    RecordWriter sizes;
    sizes.u32(m_crc32);
    sizes.u32(quint32(m_compressedSize));
    sizes.u32(quint32(m_uncompressedSize));
    // Offset 14 skips the signature, version needed, flags, method, time and date (4 + 2 + 2 + 2 +
    // 2 + 2) to reach the CRC, followed by the two sizes.
    require(device->seek(m_localHeaderOffset + 14));
    sizes.writeTo(device);
    require(device->seek(dataEnd) && dataEnd == dataStart + m_compressedSize);
}

void CTVKZipFileEntry::writeLocalRecord(QIODevice *device)
{
    // Streaming needs a device that can seek back to patch the header.
    if (!device->isSequential() && streamsSourceFile()) {
        writeStreamedSourceFile(device);
        return;
    }
    ensureStored();
    // Only deflated entries that still carry the descriptor flag (loaded entries) get a trailing
    // descriptor; storeWhole and the streaming paths clear the flag.
    const bool descriptor = m_method == MethodDeflated && (m_flags & FlagDataDescriptor);
    writeLocalHeader(device);

    // At least one byte, so an empty entry gets a valid buffer and writes no data.
    QByteArray chunk(int(qMin<qint64>(ZipCodec::ChunkSize, qMax<qint64>(m_compressedSize, 1))), Qt::Uninitialized);
    require(m_stored != nullptr);
    for (qint64 done = 0; done < m_compressedSize;) {
        const qint64 got = readStoredAt(m_storedOffset + done, chunk.data(), qMin<qint64>(m_compressedSize - done, chunk.size()));
        // A zero-byte read before all compressed bytes are copied throws, so a truncated source
        // never yields a short record.
        require(got > 0 && device->write(chunk.constData(), got) == got);
        done += got;
    }

    if (descriptor) {
        RecordWriter trailer;
        trailer.u32(DataDescriptorSignature);
        trailer.u32(m_crc32);
        trailer.u32(quint32(m_compressedSize));
        trailer.u32(quint32(m_uncompressedSize));
        trailer.writeTo(device);
    }
}

void CTVKZipFileEntry::writeCentralRecord(QIODevice *device) const
{
    RecordWriter record;
    // Central directory order: the made-by and needed versions, the shared fields, the comment
    // length, disk number and attributes, then the local header offset and the variable parts.
    record.u32(CentralHeaderSignature);
    record.u16(m_versionMadeBy);
    record.u16(m_versionNeeded);
    writeSharedFields(record);
    record.u16(quint16(m_comment.size()));
    record.u16(m_diskNumberStart);
    record.u16(m_internalAttributes);
    record.u32(m_externalAttributes);
    record.u32(m_localHeaderOffset);
    record.bytes(m_rawName);
    record.bytes(m_extra);
    record.bytes(m_comment);
    record.writeTo(device);
}
