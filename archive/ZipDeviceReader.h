#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>

class QIODevice;

// Reads a random-access device through a buffer of its own, with the
// little-endian fields of zip records and a forward search for record
// signatures, so that skipping junk costs one pass over it.
class ZipDeviceReader
{
public:
    explicit ZipDeviceReader(QIODevice *device);

    qint64 pos() const { return m_bufferStart + m_bufferPos; }
    qint64 size() const { return m_size; }
    qint64 remaining() const { return m_size - pos(); }
    void seek(qint64 position);

    // False (and nothing consumed) when fewer than size bytes remain.
    bool read(char *data, qint64 size);
    bool readBytes(qint64 size, QByteArray *bytes);
    bool readU16(quint16 *value);
    bool readU32(quint32 *value);
    bool readU64(quint64 *value);

    // Moves to the next place, from here on, where one of the signatures
    // starts and gives it; false (at the end) when there is none.
    bool findSignature(std::initializer_list<quint32> signatures, quint32 *found);

private:
    bool fill(qint64 position);

    QIODevice *m_device;
    qint64 m_size;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    qint64 m_bufferPos = 0;
    qint64 m_bufferLength = 0;
};
