#include "TVKZipEncryptEngine.h"

#include <QRandomGenerator>

QByteArray TVKZipEncryptEngine::header(quint8 checkByte)
{
    // The random bytes only have to differ between entries; a system-seeded
    // generator is used instead of rand() so that two archives written in the
    // same second do not share their key streams.
    QByteArray bytes(HeaderSize, Qt::Uninitialized);
    for (int i = 0; i < HeaderSize - 1; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    bytes[HeaderSize - 1] = char(checkByte);
    encrypt(bytes.data(), bytes.size());
    return bytes;
}

void TVKZipEncryptEngine::encrypt(char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        const quint8 plain = quint8(data[i]);
        data[i] = char(plain ^ keyStreamByte());
        update(plain);
    }
}
