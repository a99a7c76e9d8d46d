/*
 * Deciphers byte by byte, feeding each plain byte back into the keys, so calls must follow the
 * stored order: header first, then data.
 */
#include "TVKZipDecryptEngine.h"

#include <algorithm>

bool TVKZipDecryptEngine::readHeader(const char *header, std::initializer_list<quint8> checkBytes)
{
    char plain[HeaderSize];
    // Only the copy is deciphered; the caller's bytes stay as they were, though the keys still
    // advance.
    std::copy(header, header + HeaderSize, plain);
    decrypt(plain, HeaderSize);
    m_passwordCorrect = std::find(checkBytes.begin(), checkBytes.end(), quint8(plain[HeaderSize - 1])) != checkBytes.end();
    return m_passwordCorrect;
}

void TVKZipDecryptEngine::decrypt(char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        const quint8 plain = quint8(data[i]) ^ keyStreamByte();
        data[i] = char(plain);
        update(plain);
    }
}
