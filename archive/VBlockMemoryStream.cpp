/*
 * Keeps the content in equal blocks, each a QByteArray, and tracks a position together with the
 * block and offset that position falls in. Reads and writes copy block by block and call locate
 * after each piece. Writes past the end append zero-filled blocks first, so bytes between the old
 * size and the write position read as zeros.
 */
#include "VBlockMemoryStream.h"

#include <cstring>

bool VBlockMemoryStream::open(OpenMode mode)
{
    if (!(mode & QIODevice::ReadWrite)) {
        qWarning("QBuffer::open: Buffer access not specified");
        return false;
    }
    // Unbuffered: the blocks are memory already, a second copy gains nothing.
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

bool VBlockMemoryStream::seek(qint64 position)
{
    if (position < 0 || !QIODevice::seek(position))
        return false;
    locate(position);
    return true;
}

bool VBlockMemoryStream::reset()
{
    m_blocks.clear();
    m_blocks.squeeze();
    m_size = 0;
    m_position = 0;
    m_currentBlock = 0;
    m_blockOffset = 0;
    return QIODevice::seek(0);
}

// With block size 3800, position 5000 is block 1 at offset 1200.
void VBlockMemoryStream::locate(qint64 position)
{
    m_position = position;
    m_currentBlock = position / m_blockSize;
    m_blockOffset = position % m_blockSize;
}

qint64 VBlockMemoryStream::readData(char *data, qint64 maxSize)
{
    if (m_position < 0 || maxSize < 0)
        return 0;
    // Reads stop at m_size, not at capacity, so the unused tail of the last block is never
    // returned.
    qint64 left = qMin(maxSize, m_size - m_position);
    if (left <= 0)
        return 0;
    const qint64 total = left;
    while (left > 0) {
        const qint64 piece = qMin(left, m_blockSize - m_blockOffset);
        std::memcpy(data, m_blocks.at(int(m_currentBlock)).constData() + m_blockOffset, size_t(piece));
        data += piece;
        left -= piece;
        locate(m_position + piece);
    }
    return total;
}

qint64 VBlockMemoryStream::writeData(const char *data, qint64 size)
{
    if (m_position < 0 || size < 0)
        return -1;
    const qint64 end = m_position + size;
    if (end > capacity()) {
        // Rounds up to whole blocks: an end of 8000 needs (8000 + 3799) / 3800 = 3 blocks.
        const qint64 needed = (end + m_blockSize - 1) / m_blockSize;
        m_blocks.reserve(int(needed));
        while (m_blocks.size() < needed)
            m_blocks.append(QByteArray(int(m_blockSize), '\0'));
    }
    m_size = qMax(m_size, end);
    qint64 left = size;
    while (left > 0) {
        const qint64 piece = qMin(left, m_blockSize - m_blockOffset);
        std::memcpy(m_blocks[int(m_currentBlock)].data() + m_blockOffset, data, size_t(piece));
        data += piece;
        left -= piece;
        locate(m_position + piece);
    }
    return size;
}
