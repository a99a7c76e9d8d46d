#pragma once

#include "VInterfaceObject.h"

#include <QByteArray>
#include <QString>

class CTVKZipFileEntry;
class QIODevice;

// A zip archive held in a file or in memory. Failures throw TVKException.
class ITVKZipFile : public virtual IUnknown
{
public:
    virtual void loadFromFile(const QString &path) = 0;
    virtual void loadFromDevice(QIODevice *device) = 0;
    virtual void saveToFile(const QString &path) = 0;
    virtual void saveToDevice(QIODevice *device) = 0;

    virtual int count() const = 0;
    // The archive keeps its reference; callers that keep the entry add one.
    virtual CTVKZipFileEntry *entry(int index) const = 0;
    virtual CTVKZipFileEntry *findEntry(const QString &name) const = 0;
    virtual int indexOf(const QString &name) const = 0;

    // New entries are deflated (8) or stored (0), and enciphered when the
    // archive has a password.
    virtual CTVKZipFileEntry *addEntry(const QString &name, const QByteArray &data, quint16 method = 8) = 0;
    virtual CTVKZipFileEntry *addFile(const QString &name, const QString &filePath, quint16 method = 8) = 0;
    virtual CTVKZipFileEntry *addStream(const QString &name, QIODevice *stream, quint16 method = 8,
                                        bool largeFile = false) = 0;
    virtual void removeEntry(int index) = 0;

    virtual void extractEntry(int index, const QString &folder) = 0;
    virtual void extractAll(const QString &folder) = 0;

    virtual QByteArray password() const = 0;
    virtual void setPassword(const QByteArray &password) = 0;
    virtual QByteArray customData() const = 0;
    virtual void setCustomData(const QByteArray &data) = 0;
    virtual QByteArray comment() const = 0;
    virtual void setComment(const QByteArray &comment) = 0;
};
