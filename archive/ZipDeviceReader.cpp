/*
 * Buffers reads of a zip file on a random-access device and decodes its little-endian fields.
 * Every read copies from a buffer of up to 256 KiB that starts at m_bufferStart. The cursor is
 * m_bufferPos, and the buffer refills from the device when the cursor runs past the buffered
 * bytes. seek() keeps the buffer when the target is already inside it. findSignature() scans the
 * buffer in place and refills it forward, so a long stretch between records is read from the
 * device only once.
 */
#include "ZipDeviceReader.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {
constexpr int BufferSize = 256 * 1024;
}

// The size is taken once here, so bytes the device gains later are never read. The buffer starts
// empty at the device's current position, so the first read continues from there.
ZipDeviceReader::ZipDeviceReader(QIODevice *device)
    : m_device(device)
    , m_size(device->size())
{
    m_buffer.resize(BufferSize);
    m_bufferStart = device->pos();
}

void ZipDeviceReader::seek(qint64 position)
{
    position = qBound<qint64>(0, position, m_size);
    // Positions are first clamped to 0..size. A target inside the buffered bytes, or exactly at
    // their end, only moves the cursor. Any other target empties the buffer, so the next read
    // refills from the new place.
    if (position >= m_bufferStart && position <= m_bufferStart + m_bufferLength) {
        m_bufferPos = position - m_bufferStart;
        return;
    }
    m_bufferStart = position;
    m_bufferPos = 0;
    m_bufferLength = 0;
}

// On a failed seek, or a read that gives nothing, the buffer stays empty at position, so pos()
// still reports position and the caller gets false.
bool ZipDeviceReader::fill(qint64 position)
{
    m_bufferStart = position;
    m_bufferPos = 0;
    m_bufferLength = 0;
    if (!m_device->seek(position))
        return false;
    const qint64 got = m_device->read(m_buffer.data(), m_buffer.size());
    m_bufferLength = qMax<qint64>(got, 0);
    return m_bufferLength > 0;
}

bool ZipDeviceReader::read(char *data, qint64 size)
{
    // The up-front check against remaining() is what lets the loop below count on each refill
    // bringing data, and leaves the cursor untouched on refusal.
    if (size < 0 || size > remaining())
        return false;
    while (size > 0) {
        const qint64 inBuffer = m_bufferLength - m_bufferPos;
        if (inBuffer <= 0) {
            // This happens only once the buffer is drained. Asking for 300 KiB with nothing
            // buffered reads all of it straight into data and leaves the buffer empty just past
            // it.
            if (size >= m_buffer.size()) {
                // Large reads go straight to the caller's memory.
                const qint64 start = pos();
                if (!m_device->seek(start) || m_device->read(data, size) != size)
                    return false;
                m_bufferStart = start + size;
                m_bufferPos = 0;
                m_bufferLength = 0;
                return true;
            }
            if (!fill(pos()))
                return false;
            continue;
        }
        const qint64 piece = qMin(inBuffer, size);
        std::memcpy(data, m_buffer.constData() + m_bufferPos, size_t(piece));
        m_bufferPos += piece;
        data += piece;
        size -= piece;
    }
    return true;
}

bool ZipDeviceReader::readBytes(qint64 size, QByteArray *bytes)
{
    if (size < 0 || size > remaining())
        return false;
    bytes->resize(int(size));
    return read(bytes->data(), size);
}

bool ZipDeviceReader::readU16(quint16 *value)
{
    uchar raw[2];
    if (!read(reinterpret_cast<char *>(raw), 2))
        return false;
    *value = qFromLittleEndian<quint16>(raw);
    return true;
}

bool ZipDeviceReader::readU32(quint32 *value)
{
    uchar raw[4];
    if (!read(reinterpret_cast<char *>(raw), 4))
        return false;
    *value = qFromLittleEndian<quint32>(raw);
    return true;
}

bool ZipDeviceReader::readU64(quint64 *value)
{
    uchar raw[8];
    if (!read(reinterpret_cast<char *>(raw), 8))
        return false;
    *value = qFromLittleEndian<quint64>(raw);
    return true;
}

bool ZipDeviceReader::findSignature(std::initializer_list<quint32> signatures, quint32 *found)
{
    for (;;) {
        if (remaining() < 4)
            return false;
        // Keep at least four bytes at hand so a signature is never split.
        if (m_bufferLength - m_bufferPos < 4 && (!fill(pos()) || m_bufferLength < 4))
            return false;
        const uchar *data = reinterpret_cast<const uchar *>(m_buffer.constData());
        // This is the last index at which four whole bytes fit. With 262144 bytes buffered it is
        // 262140, and the refill below starts at buffer offset 262141.
        const qint64 last = m_bufferLength - 4;
        for (qint64 i = m_bufferPos; i <= last; ++i) {
            // Only signatures whose first byte is 'P' can be found, as is true of the zip record
            // signatures; other bytes are passed over without decoding.
            if (data[i] != 'P')
                continue;
            const quint32 value = qFromLittleEndian<quint32>(data + i);
            for (quint32 signature : signatures) {
                if (value == signature) {
                    // The cursor is left on the signature itself, so the caller still reads it
                    // with readU32.
                    m_bufferPos = i;
                    *found = value;
                    return true;
                }
            }
        }
        // Keep the last three bytes, which may begin a signature.
        fill(m_bufferStart + last + 1);
    }
}
