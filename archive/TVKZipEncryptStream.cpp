/*
 * Enciphers each write through the shared engine and passes the result to the wrapped device.
 */
#include "TVKZipEncryptStream.h"

#include <QByteArray>

TVKZipEncryptStream::TVKZipEncryptStream(QIODevice *target, TVKZipEncryptEngine *engine)
    : m_target(target)
    , m_engine(engine)
{
    // Unbuffered, so each write reaches writeData at once and the engine sees the bytes in write
    // order.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TVKZipEncryptStream::writeData(const char *data, qint64 size)
{
    QByteArray enciphered(data, int(size));
    m_engine->encrypt(enciphered.data(), enciphered.size());
    return m_target->write(enciphered) == size ? size : -1;
}
