#pragma once

#include <QByteArray>
#include <QString>

// Salted password hashes as stored in the users file:
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in Base64), so the
// cost can rise later without breaking stored hashes.
class PasswordHash
{
public:
    static constexpr int Iterations = 120000;

    static QString create(const QString &password);
    static bool verify(const QString &password, const QString &stored);
    // Random bytes from the system's generator, as hex text.
    static QString randomHex(int bytes);
};
