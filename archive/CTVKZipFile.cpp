/*
 * Reads, edits, writes and unpacks zip archives. Loading scans the local records front to back,
 * then lets each central record complete the entry at the same index, then reads the end record's
 * comment. Saving writes the optional prefix, the local records and the central directory, with
 * ZipPipeline preparing entries on worker threads while the earlier ones are written in order.
 * Extraction writes each entry through an AtomicFileWriter and renames it into place. extractAll
 * stages all entries first and commits them in archive order.
 */
#include "CTVKZipFile.h"

#include "AtomicFileWriter.h"
#include "CTVKZipFileEntry.h"
#include "TVKException.h"
#include "TVKMessages.h"
#include "ZipConstants.h"
#include "ZipDeviceReader.h"
#include "ZipCodec.h"
#include "ZipEntryPath.h"
#include "ZipPipeline.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>
#include <cstring>

using namespace ZipConstants;

namespace {

// How far extraction may run ahead of the first unfinished entry.
constexpr int MaxEntriesAhead = 256;

[[noreturn]] void fail(const char *message)
{
    throw TVKException(QLatin1String(message));
}

// Any short write aborts the save with CannotHandle.
void writeAll(QIODevice *device, const QByteArray &bytes)
{
    if (device->write(bytes) != bytes.size())
        fail(TVKMessages::CannotHandle);
}

// Records are little-endian whatever the host order, so values are byte-swapped before their bytes
// are taken.
QByteArray le16(quint16 value)
{
    value = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char *>(&value), 2);
}

QByteArray le32(quint32 value)
{
    value = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char *>(&value), 4);
}

} // namespace

void *CTVKZipFile::interfaceFor(const char *interfaceName)
{
    if (std::strcmp(interfaceName, "ITVKZipFile") == 0)
        return static_cast<ITVKZipFile *>(this);
    return VInterfaceObject::interfaceFor(interfaceName);
}

void CTVKZipFile::loadFromFile(const QString &path)
{
    // The shared pointer is handed to every entry, so the file stays open, and entries read their
    // bytes from it lazily for as long as any of them lives.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        fail(TVKMessages::CannotHandle);
    load(file.get(), file);
}

void CTVKZipFile::loadFromDevice(QIODevice *device)
{
    // A seekable device is read in place but not kept, so each entry copies its bytes into memory.
    // A sequential device is first read whole into a buffer, because reading needs to seek.
    if (!device->isSequential()) {
        load(device, nullptr);
        return;
    }
    QBuffer buffer;
    buffer.setData(device->readAll());
    buffer.open(QIODevice::ReadOnly);
    load(&buffer, nullptr);
}

void CTVKZipFile::load(QIODevice *device, const std::shared_ptr<QIODevice> &keptSource)
{
    try {
        // read() clears the members on entry too, so a successful load also drops any earlier
        // archive.
        read(device, keptSource);
    } catch (const TVKException &) {
        // A half-read archive is no archive: nothing of it stays.
        m_entries.clear();
        m_customData.clear();
        m_comment.clear();
        throw;
    }
}

void CTVKZipFile::read(QIODevice *device, const std::shared_ptr<QIODevice> &keptSource)
{
    m_entries.clear();
    m_customData.clear();
    m_comment.clear();

    ZipDeviceReader reader(device);
    reader.seek(0);
    char magic[4];
    quint32 prefixLength = 0;
    // The prefix counts only if the magic, a 32-bit length and data that ends before the end of
    // the device are all present. For example, length 10 takes bytes 8 to 17. Otherwise the
    // archive is read as a plain one from offset 0.
    const bool prefixed = reader.read(magic, 4) && std::memcmp(magic, PrefixMagic, 4) == 0
        && reader.readU32(&prefixLength) && reader.pos() + qint64(prefixLength) < reader.size();
    if (prefixed) {
        reader.readBytes(prefixLength, &m_customData);
    } else {
        // Anything in front of the first entry (a program stub, say) is kept
        // as the custom data.
        reader.seek(0);
        quint32 found = 0;
        if (!reader.findSignature({LocalHeaderSignature}, &found))
            fail(TVKMessages::NoFileHeader);
        const qint64 firstEntry = reader.pos();
        reader.seek(0);
        // firstEntry is the offset of the first local header signature, so this reads exactly the
        // bytes in front of it.
        reader.readBytes(firstEntry, &m_customData);
    }

    // Entries are read front to back; bytes between records are skipped.
    quint32 signature = 0;
    for (;;) {
        // findSignature leaves the position at the signature found, hence the seek of 4 to step
        // past it before the record's fields are read.
        if (!reader.findSignature({LocalHeaderSignature, CentralHeaderSignature}, &signature))
            fail(m_entries.count() == 0 ? TVKMessages::NoFileHeader : TVKMessages::CannotHandle);
        reader.seek(reader.pos() + 4);
        if (signature == CentralHeaderSignature)
            break;
        if (m_entries.count() >= MaxEntries)
            fail(TVKMessages::CannotHandle);
        // The entry starts with an empty name; readLocalRecord sets the name from the record's
        // bytes.
        CTVKZipFileEntry *entry = newEntry(QString());
        entry->readLocalRecord(reader, keptSource);
    }
    if (m_entries.count() == 0)
        fail(TVKMessages::NoFileHeader);

    // The i-th central record completes the i-th entry.
    for (int index = 0; signature == CentralHeaderSignature; ++index) {
        const bool known = index < m_entries.count();
        // A central record with no matching local entry is still parsed, into entry 0 without
        // updating it, so that the reader moves past it.
        m_entries.at(known ? index : 0)->readCentralRecord(reader, known);
        if (!reader.findSignature({CentralHeaderSignature, EndRecordSignature}, &signature))
            fail(TVKMessages::CannotHandle);
        reader.seek(reader.pos() + 4);
    }

    quint16 ignored = 0;
    quint32 ignored32 = 0;
    quint16 commentLength = 0;
    // Skips the end record's two disk numbers, two entry counts, directory size and directory
    // offset (four 16-bit and two 32-bit fields) to reach the comment length.
    if (!(reader.readU16(&ignored) && reader.readU16(&ignored) && reader.readU16(&ignored)
          && reader.readU16(&ignored) && reader.readU32(&ignored32) && reader.readU32(&ignored32)
          && reader.readU16(&commentLength) && reader.readBytes(commentLength, &m_comment)))
        fail(TVKMessages::CannotHandle);
}

void CTVKZipFile::saveToFile(const QString &path)
{
    // Written beside the target and renamed over it, so a failed save keeps
    // the old archive, and saving over the archive that was loaded works.
    const QFileInfo target(path);
    // QTemporaryFile removes the file itself if any step below throws, so a failed save leaves
    // only the old target.
    QTemporaryFile file(target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String(".part-XXXXXX"));
    if (!file.open())
        fail(TVKMessages::CannotHandle);
    saveToDevice(&file);
    if (!file.flush())
        fail(TVKMessages::CannotHandle);
    // The saved archive gets mode 0644 rather than the temporary file's owner-only mode.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        fail(TVKMessages::CannotHandle);
    // After the rename the temporary name no longer exists; auto-removal is turned off so the
    // destructor does not try to delete the new archive.
    file.setAutoRemove(false);
}

void CTVKZipFile::saveToDevice(QIODevice *device)
{
    if (m_entries.count() > MaxEntries)
        fail(TVKMessages::CannotHandle);
    // The prefix block is written only when custom data is set, so loading such a save finds no
    // prefix and no custom data.
    if (!m_customData.isEmpty())
        writeAll(device, QByteArray(PrefixMagic, 4) + le32(quint32(m_customData.size())) + m_customData);
    // Entries added from files are compressed on worker threads while the
    // ones before them are written.
    const int count = m_entries.count();
    // Large files are streamed into a device that can seek back to their
    // header, so they take no room ahead.
    const bool streamLargeFiles = !device->isSequential();
    std::vector<qint64> costs(static_cast<size_t>(count));
    // Costs are computed once on this thread, before any worker starts. The pipeline uses them to
    // keep the input bytes in flight within DeflateBudget.
    for (int i = 0; i < count; ++i)
        costs[size_t(i)] = m_entries.at(i)->pendingInputSize(streamLargeFiles);
    ZipPipeline pipeline(
        count, ZipPipeline::defaultThreads(), ZipCodec::DeflateBudget,
        [&costs](int i) { return costs[size_t(i)]; },
        [this, streamLargeFiles](int i) { m_entries.at(i)->prepareStoredData(streamLargeFiles); });
    for (int i = 0; i < count; ++i) {
        pipeline.waitFor(i);
        m_entries.at(i)->writeLocalRecord(device);
        // For entries added from files, this drops the bytes just written, so memory holds only
        // the entries in flight. A later save reads the file again.
        m_entries.at(i)->releaseSourceFileData();
        pipeline.release(i);
    }
    const qint64 directoryStart = device->pos();
    for (int i = 0; i < m_entries.count(); ++i)
        m_entries.at(i)->writeCentralRecord(device);
    const qint64 directoryEnd = device->pos();
    // The directory's end must lie below Zip64Marker, because the end record stores its offset and
    // size in 32 bits.
    if (directoryEnd >= qint64(Zip64Marker))
        fail(TVKMessages::CannotHandle);

    const quint16 entryCount = quint16(count);
    // The two zeros are this disk's number and the disk where the directory starts; the count is
    // written twice, for this disk and for the whole archive.
    writeAll(device, le32(EndRecordSignature) + le16(0) + le16(0) + le16(entryCount) + le16(entryCount)
                         + le32(quint32(directoryEnd - directoryStart)) + le32(quint32(directoryStart))
                         + le16(quint16(m_comment.size())) + m_comment.left(0xffff));
}

CTVKZipFileEntry *CTVKZipFile::entry(int index) const
{
    if (index < 0 || index >= m_entries.count())
        fail(TVKMessages::IndexOutOfBounds);
    return m_entries.at(index);
}

int CTVKZipFile::indexOf(const QString &name) const
{
    for (int i = 0; i < m_entries.count(); ++i) {
        // The match is exact and case-sensitive, and the first entry with the name wins.
        if (m_entries.at(i)->fileName() == name)
            return i;
    }
    return -1;
}

CTVKZipFileEntry *CTVKZipFile::findEntry(const QString &name) const
{
    const int index = indexOf(name);
    return index < 0 ? nullptr : m_entries.at(index);
}

CTVKZipFileEntry *CTVKZipFile::newEntry(const QString &name)
{
    auto *entry = new CTVKZipFileEntry(name);
    m_entries.append(entry);
    // Drops the reference that new gave, leaving the entry to the list.
    entry->release();
    return entry;
}

CTVKZipFileEntry *CTVKZipFile::addEntry(const QString &name, const QByteArray &data, quint16 method)
{
    VInterfacePtr<CTVKZipFileEntry> entry(new CTVKZipFileEntry(name));
    // The password is set before the data, so that setData encrypts with it.
    entry->setPassword(m_password);
    entry->setData(data, method);
    m_entries.append(entry.get());
    return entry.get();
}

CTVKZipFileEntry *CTVKZipFile::addFile(const QString &name, const QString &filePath, quint16 method)
{
    VInterfacePtr<CTVKZipFileEntry> entry(new CTVKZipFileEntry(name));
    entry->setPassword(m_password);
    entry->setSourceFile(filePath, method);
    m_entries.append(entry.get());
    return entry.get();
}

CTVKZipFileEntry *CTVKZipFile::addStream(const QString &name, QIODevice *stream, quint16 method, bool largeFile)
{
    VInterfacePtr<CTVKZipFileEntry> entry(new CTVKZipFileEntry(name));
    entry->setPassword(m_password);
    entry->setDataFromStream(stream, method, largeFile);
    m_entries.append(entry.get());
    return entry.get();
}

void CTVKZipFile::removeEntry(int index)
{
    // Called only for its bounds check, which throws IndexOutOfBounds.
    entry(index);
    m_entries.removeAt(index);
}

void CTVKZipFile::checkFolder(const QString &folder) const
{
    if (!QFileInfo(folder).isDir())
        throw TVKException(QString::fromLatin1(TVKMessages::MissingDirectory).arg(folder));
}

void CTVKZipFile::extractEntry(int index, const QString &folder)
{
    checkFolder(folder);
    const QString path = ZipEntryPath::prepare(folder, entry(index)->fileName());
    // The temporary file is created in the target's own folder, so that commit's rename stays
    // within one file system. A folder entry yields no file and nothing is committed.
    const std::unique_ptr<AtomicFileWriter> file = unpack(index, QFileInfo(path).path());
    if (file && !file->commit(path))
        fail(TVKMessages::WriteFileError);
}

void CTVKZipFile::extractAll(const QString &folder)
{
    checkFolder(folder);
    const int count = m_entries.count();
    for (int i = 0; i < count; ++i) {
        CTVKZipFileEntry *target = m_entries.at(i);
        // Checks every entry before anything is written, so a missing password fails the whole
        // call up front.
        if (target->isEncrypted() && m_password.isEmpty())
            fail(TVKMessages::IncorrectExtractionPassword);
        // An unsafe name refuses the whole archive before anything is written.
        ZipEntryPath::relativePath(target->fileName());
    }
    // Entries are unpacked side by side into a hidden folder inside the
    // target and moved to their places in archive order. So the result is
    // the one of extracting one after another: a failure leaves exactly the
    // entries before it, and of two entries with one name the later wins.
    QTemporaryDir staging(folder + QLatin1String("/.orb-unpack-XXXXXX"));
    // The staging folder lies inside the target, on the same file system, so commits are renames.
    // QTemporaryDir removes it and anything left in it when this method returns or throws.
    if (!staging.isValid())
        fail(TVKMessages::WriteFileError);
    const QString stagingPath = staging.path();
    std::vector<std::unique_ptr<AtomicFileWriter>> unpacked(static_cast<size_t>(count));
    ZipPipeline pipeline(
        count, ZipPipeline::defaultThreads(), MaxEntriesAhead, [](int) { return 1; },
        [this, &unpacked, &stagingPath](int i) { unpacked[size_t(i)] = unpack(i, stagingPath); });
    for (int i = 0; i < count; ++i) {
        pipeline.waitFor(i);
        const QString path = ZipEntryPath::prepare(folder, m_entries.at(i)->fileName());
        // commit renames the staged file over anything already at path, which is how a later entry
        // of the same name wins.
        if (unpacked[size_t(i)] && !unpacked[size_t(i)]->commit(path))
            fail(TVKMessages::WriteFileError);
        // Freeing the writer here bounds what is held to the entries still ahead.
        unpacked[size_t(i)].reset();
        pipeline.release(i);
    }
}

std::unique_ptr<AtomicFileWriter> CTVKZipFile::unpack(int index, const QString &folder)
{
    CTVKZipFileEntry *target = entry(index);
    // The archive's password overrides an entry's own only when it is set.
    if (!m_password.isEmpty())
        target->setPassword(m_password);
    if (target->isDirectory())
        return nullptr;

    auto file = std::make_unique<AtomicFileWriter>();
    // Only the last part of the entry's relative path names the temporary file; folder decides
    // where it lives.
    if (!file->open(folder, QFileInfo(ZipEntryPath::relativePath(target->fileName())).fileName(),
                    target->unixPermissions()))
        fail(TVKMessages::WriteFileError);
    // A failed write throws out of extract; file's destructor then removes the temporary file.
    target->extract([&file](const char *data, qint64 size) {
        if (!file->write(data, size))
            fail(TVKMessages::WriteFileError);
    });
    if (!file->close())
        fail(TVKMessages::WriteFileError);
    return file;
}
