#pragma once

#include "TVKZipKeys.h"

// Enciphers an entry: first its 12-byte header, whose last plain byte lets a
// reader check the password, then the stored bytes.
class TVKZipEncryptEngine : public TVKZipKeys
{
public:
    using TVKZipKeys::TVKZipKeys;

    // Eleven random bytes and the check byte, enciphered.
    QByteArray header(quint8 checkByte);
    void encrypt(char *data, qint64 size);
};
