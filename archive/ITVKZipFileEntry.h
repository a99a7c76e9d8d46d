#pragma once

#include "VInterfaceObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

// One entry of a zip archive: its properties and its data. Failures throw
// TVKException.
class ITVKZipFileEntry : public virtual IUnknown
{
public:
    virtual QString fileName() const = 0;
    virtual quint32 compressedSize() const = 0;
    virtual quint32 uncompressedSize() const = 0;
    virtual quint32 crc32() const = 0;
    virtual quint16 compressionMethod() const = 0;
    virtual quint16 flags() const = 0;
    virtual QDateTime lastModified() const = 0;
    virtual bool isEncrypted() const = 0;
    virtual bool isDirectory() const = 0;
    virtual QString comment() const = 0;

    // The password to decipher the entry with, or to encipher new data with
    // (empty: new data is not enciphered).
    virtual void setPassword(const QByteArray &password) = 0;

    // The uncompressed data, checked against the CRC-32.
    virtual QByteArray data() const = 0;
    // Streams the uncompressed data; largeFile asks for the memory-saving
    // mode, which only serves unencrypted deflated entries.
    virtual void extractToStream(QIODevice *target, bool largeFile = false) const = 0;

    virtual void setData(const QByteArray &data, quint16 method) = 0;
    // Takes the data from a stream; largeFile deflates it block by block.
    virtual void setDataFromStream(QIODevice *source, quint16 method, bool largeFile = false) = 0;

    // Inflates the entry's deflated bytes to exactly size bytes; another
    // length gives an empty result (and false).
    virtual bool decompressZLibData(const QByteArray &data, int size, QByteArray *result) const = 0;
};
