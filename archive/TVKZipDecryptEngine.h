#pragma once

#include "TVKZipKeys.h"

#include <initializer_list>

// Deciphers an entry: the 12-byte header first, which tells whether the
// password is correct, then the stored bytes.
class TVKZipDecryptEngine : public TVKZipKeys
{
public:
    using TVKZipKeys::TVKZipKeys;

    // Deciphers the header; the password is correct when its last byte is
    // one of the check bytes.
    bool readHeader(const char *header, std::initializer_list<quint8> checkBytes);
    bool passwordCorrect() const { return m_passwordCorrect; }
    void decrypt(char *data, qint64 size);

private:
    bool m_passwordCorrect = false;
};
