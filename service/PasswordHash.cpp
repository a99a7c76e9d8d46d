/*
 * Creates and checks PBKDF2-HMAC-SHA256 password records with OpenSSL. create() draws a 16-byte
 * salt, derives a 32-byte hash at the current iteration count, and writes both in Base64. verify()
 * reads the count and salt back from the record, so records made with another count still check.
 */
#include "PasswordHash.h"

#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray hash(HashBytes, '\0');
    // An empty result marks an OpenSSL failure, which callers treat as no hash.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), secret.size(), reinterpret_cast<const unsigned char *>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), hash.size(),
                          reinterpret_cast<unsigned char *>(hash.data()))
        != 1)
        return QByteArray();
    return hash;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return QByteArray();
    return bytes;
}

} // namespace

QString PasswordHash::create(const QString &password)
{
    const QByteArray salt = randomBytes(SaltBytes);
    const QByteArray hash = derive(password, salt, Iterations);
    if (salt.isEmpty() || hash.isEmpty())
        return QString();
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool PasswordHash::verify(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    const int iterations = parts.value(1).toInt(&ok);
    // The range 1 to 10,000,000 bounds the work a stored record can demand.
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256") || !ok || iterations < 1
        || iterations > 10000000) {
        // Same work as a real check, so a broken or missing record cannot
        // be told from a wrong password by the time taken.
        derive(password, QByteArray(SaltBytes, 'x'), Iterations);
        return false;
    }
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray actual = derive(password, QByteArray::fromBase64(parts.at(2).toLatin1()), iterations);
    return !actual.isEmpty() && actual.size() == expected.size()
        && CRYPTO_memcmp(actual.constData(), expected.constData(), static_cast<size_t>(actual.size())) == 0;
}

QString PasswordHash::randomHex(int bytes)
{
    // Two hex characters per byte; the result is empty when the generator fails.
    return QString::fromLatin1(randomBytes(bytes).toHex());
}
