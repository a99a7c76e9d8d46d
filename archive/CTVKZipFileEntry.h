#pragma once

#include "ITVKZipFileEntry.h"
#include "ITVKZipPersistent.h"
#include "ZipCodec.h"
#include "ZipConstants.h"

#include <memory>

class RecordWriter;
class TVKZipDecryptEngine;

// An entry of a CTVKZipFile: the fields of its central record, its name and
// extra field, and its stored bytes (compressed, and enciphered when it has
// a password) exactly as they appear in the archive. The stored bytes stay
// in the archive file they were loaded from, or are held in memory; an entry
// added from a file is only compressed when its bytes are needed, so that an
// archive of any size can be written with the memory of one entry.
class CTVKZipFileEntry : public VInterfaceObject, public ITVKZipFileEntry, public ITVKZipPersistent
{
public:
    explicit CTVKZipFileEntry(const QString &fileName = QString());

    QString fileName() const override { return m_fileName; }
    quint32 compressedSize() const override;
    quint32 uncompressedSize() const override;
    quint32 crc32() const override;
    quint16 compressionMethod() const override { return m_method; }
    quint16 flags() const override { return m_flags; }
    QDateTime lastModified() const override;
    bool isEncrypted() const override { return m_flags & 0x0001; }
    bool isDirectory() const override;
    QString comment() const override { return QString::fromUtf8(m_comment); }

    void setPassword(const QByteArray &password) override { m_password = password; }

    QByteArray data() const override;
    void extractToStream(QIODevice *target, bool largeFile = false) const override;
    void setData(const QByteArray &data, quint16 method) override;
    void setDataFromStream(QIODevice *source, quint16 method, bool largeFile = false) override;
    bool decompressZLibData(const QByteArray &data, int size, QByteArray *result) const override;

    void readLocalRecord(ZipDeviceReader &reader, const std::shared_ptr<QIODevice> &keptSource) override;
    void readCentralRecord(ZipDeviceReader &reader, bool updateEntry) override;
    void writeLocalRecord(QIODevice *device) override;
    void writeCentralRecord(QIODevice *device) const override;

    // Takes the file's content when the bytes are first needed; its
    // permission bits are recorded at once.
    void setSourceFile(const QString &path, quint16 method);
    // The permission bits of the file extracted from an entry made on Unix;
    // 0 when the entry carries none (made elsewhere, a symbolic link or a
    // special file), so the file gets the mode of any new file.
    int unixPermissions() const;
    void setLastModified(const QDateTime &time);
    // Writes the data through the sink; on any failure it throws, after the
    // sink may have been given part of the data.
    void extract(const ZipCodec::Sink &sink) const;
    // The bytes as the archive holds them: compressed, and enciphered when
    // the entry is encrypted.
    QByteArray storedData() const;
    // Compresses a source file's content now (its bytes are needed next);
    // a large one is left to be streamed when it is written, if allowed.
    void prepareStoredData(bool streamLargeFiles) const;
    // The bytes prepareStoredData() will hold, 0 when nothing is pending.
    qint64 pendingInputSize(bool streamLargeFiles) const;
    // Drops bytes that can be made again from the source file.
    void releaseSourceFileData();

    // The zlib stream header that stands in front of raw deflate data with
    // these general purpose flags.
    static QByteArray zlibHeader(quint16 flags);

protected:
    void *interfaceFor(const char *interfaceName) override;

private:
    void storeWhole(const QByteArray &data, quint16 method);
    void storeBytes(const std::shared_ptr<QIODevice> &stored, qint64 size);
    void ensureStored() const;
    void ensureMeasured() const;
    bool streamsSourceFile() const;
    void writeLocalHeader(QIODevice *device);
    void writeStreamedSourceFile(QIODevice *device);
    qint64 readStoredAt(qint64 position, char *data, qint64 size) const;
    void checkPasswordLength() const;
    bool passwordAccepted(TVKZipDecryptEngine &engine, const char *header) const;
    void setFileNameBytes(const QByteArray &raw);
    void writeSharedFields(RecordWriter &record) const;

    QString m_fileName;
    QByteArray m_rawName;
    QByteArray m_extra;
    QByteArray m_comment;
    QByteArray m_password;

    quint16 m_versionMadeBy = ZipConstants::VersionMadeBy;
    quint16 m_versionNeeded = 20;
    quint16 m_flags = 0;
    quint16 m_method = 8;
    quint16 m_time = 0;
    quint16 m_date = 0;
    quint16 m_diskNumberStart = 0;
    quint16 m_internalAttributes = 0;
    quint32 m_externalAttributes = 0;
    quint32 m_localHeaderOffset = 0;
    mutable quint32 m_crc32 = 0;
    mutable qint64 m_compressedSize = 0;
    mutable qint64 m_uncompressedSize = 0;

    mutable std::shared_ptr<QIODevice> m_stored;
    mutable int m_storedFd = -1;
    mutable qint64 m_storedOffset = 0;
    QString m_sourceFile;
    // CRC-32 and sizes are known (a source file's only once compressed).
    mutable bool m_measured = true;
};
