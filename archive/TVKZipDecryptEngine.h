#pragma once

#include "TVKZipKeys.h"

// Deciphers an entry: the 12-byte header first, which tells whether the
// password is correct, then the stored bytes.
class TVKZipDecryptEngine : public TVKZipKeys
{
public:
    using TVKZipKeys::TVKZipKeys;

    // Deciphers the header and compares its last byte with the check byte.
    bool readHeader(const char *header, quint8 checkByte);
    bool passwordCorrect() const { return m_passwordCorrect; }
    void decrypt(char *data, qint64 size);

private:
    bool m_passwordCorrect = false;
};
