#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QVector>

// A random-access device whose content lives in a list of equal blocks, so
// that growing it appends blocks and never moves what is already there:
// large entries are assembled piece by piece at a bounded cost per write.
class VBlockMemoryStream : public QIODevice
{
public:
    static constexpr qint64 DefaultBlockSize = 3800;

    VBlockMemoryStream() = default;

    bool open(OpenMode mode) override;
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override;
    bool reset() override;

    qint64 blockSize() const { return m_blockSize; }
    int blockCount() const { return m_blocks.size(); }
    qint64 capacity() const { return m_blocks.size() * m_blockSize; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void locate(qint64 position);

    QVector<QByteArray> m_blocks;
    qint64 m_size = 0;
    qint64 m_position = 0;
    qint64 m_blockSize = DefaultBlockSize;
    qint64 m_currentBlock = 0;
    qint64 m_blockOffset = 0;
};
