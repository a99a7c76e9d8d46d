/*
 * Deciphers in place whatever the wrapped device returns, so reads must follow the stored order of
 * the bytes.
 */
#include "TVKZipDecryptStream.h"

TVKZipDecryptStream::TVKZipDecryptStream(QIODevice *source, TVKZipDecryptEngine *engine)
    : m_source(source)
    , m_engine(engine)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TVKZipDecryptStream::readData(char *data, qint64 maxSize)
{
    const qint64 got = m_source->read(data, maxSize);
    // A result of 0 or -1 passes through with nothing deciphered.
    if (got > 0)
        m_engine->decrypt(data, got);
    return got;
}
