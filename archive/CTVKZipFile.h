#pragma once

#include "ITVKZipFile.h"
#include "VInterfaceObjectList.h"

#include <memory>

class AtomicFileWriter;
class CTVKZipFileEntry;

// The zip archive: entries in archive order, an optional block of custom
// data in front of the first entry ("TVK ", a 32-bit length, the data), the
// archive comment and the password for new and extracted entries.
//
// An archive loaded from a file keeps the file open and reads each entry's
// bytes when they are needed, so memory does not grow with the archive.
class CTVKZipFile : public VInterfaceObject, public ITVKZipFile
{
public:
    CTVKZipFile() = default;

    void loadFromFile(const QString &path) override;
    void loadFromDevice(QIODevice *device) override;
    void saveToFile(const QString &path) override;
    void saveToDevice(QIODevice *device) override;

    int count() const override { return m_entries.count(); }
    CTVKZipFileEntry *entry(int index) const override;
    CTVKZipFileEntry *findEntry(const QString &name) const override;
    int indexOf(const QString &name) const override;

    CTVKZipFileEntry *addEntry(const QString &name, const QByteArray &data, quint16 method = 8) override;
    CTVKZipFileEntry *addFile(const QString &name, const QString &filePath, quint16 method = 8) override;
    CTVKZipFileEntry *addStream(const QString &name, QIODevice *stream, quint16 method = 8,
                                bool largeFile = false) override;
    void removeEntry(int index) override;

    void extractEntry(int index, const QString &folder) override;
    void extractAll(const QString &folder) override;

    QByteArray password() const override { return m_password; }
    void setPassword(const QByteArray &password) override { m_password = password; }
    QByteArray customData() const override { return m_customData; }
    void setCustomData(const QByteArray &data) override { m_customData = data; }
    QByteArray comment() const override { return m_comment; }
    void setComment(const QByteArray &comment) override { m_comment = comment; }

protected:
    ~CTVKZipFile() override = default;
    void *interfaceFor(const char *interfaceName) override;

private:
    void load(QIODevice *device, const std::shared_ptr<QIODevice> &keptSource);
    void read(QIODevice *device, const std::shared_ptr<QIODevice> &keptSource);
    CTVKZipFileEntry *newEntry(const QString &name);
    // Writes an entry's data to a temporary file in folder, to be committed
    // to its place; none for a folder entry.
    std::unique_ptr<AtomicFileWriter> unpack(int index, const QString &folder);
    void checkFolder(const QString &folder) const;

    VInterfaceObjectList<CTVKZipFileEntry *> m_entries;
    QByteArray m_customData;
    QByteArray m_comment;
    QByteArray m_password;
};
