/*
 * Keeps one ticket per user, preferring the desktop keyring through QtKeychain jobs. It falls back
 * to a sealed file in the given folder when there is no session bus or a keyring job fails. The
 * fallback seals with AES-256-GCM under a 32-byte key from ticket.key, made on the first fallback
 * write, with the user name as associated data so that a file copied under another user's name
 * fails to open. Reads answer through the callback, and the fallback answers through a queued
 * call. m_usedFallback records which path the last write or read took.
 */
#include "TicketStore.h"

#include "LoginLog.h"
#include "platform/PrivateDirectory.h"

#include <qt5keychain/keychain.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int KeyBytes = 32;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;

// nonce | ciphertext | tag; the user name is bound in as associated data.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &associated)
{
    // A fresh random 12-byte nonce for each seal, stored in front. If no random bytes can be had,
    // the result is empty, which writeSealed() treats as a failure.
    QByteArray nonce(NonceBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceBytes) != 1)
        return {};
    // GCM keeps the length, so a 40-byte ticket seals to 12 + 40 + 16 = 68 bytes.
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(TagBytes, Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    // The first init picks the cipher and the second sets the key and nonce. The update with a
    // null output feeds the associated data. The chain stops at the first call that fails.
    const bool sealed =
        context && EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_EncryptUpdate(context, nullptr, &length, reinterpret_cast<const unsigned char *>(associated.constData()),
                             associated.size()) == 1
        && EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &length,
                             reinterpret_cast<const unsigned char *>(plain.constData()), plain.size()) == 1
        && EVP_EncryptFinal_ex(context, nullptr, &length) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, TagBytes, tag.data()) == 1;
    // Freed on every path; EVP_CIPHER_CTX_free accepts a null context.
    EVP_CIPHER_CTX_free(context);
    return sealed ? nonce + cipher + tag : QByteArray();
}

QByteArray open(const QByteArray &key, const QByteArray &sealed, const QByteArray &associated)
{
    // Anything shorter than a nonce plus a tag cannot be a sealed file; an empty or missing file
    // ends here.
    if (sealed.size() < NonceBytes + TagBytes)
        return {};
    const QByteArray nonce = sealed.left(NonceBytes);
    const QByteArray cipher = sealed.mid(NonceBytes, sealed.size() - NonceBytes - TagBytes);
    // Not const, because EVP_CIPHER_CTX_ctrl takes a non-const pointer.
    QByteArray tag = sealed.right(TagBytes);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    // The expected tag is set before the final step, which fails if the nonce, ciphertext, tag or
    // user name differ from what was sealed. Plain text is returned only when that check passes.
    const bool opened =
        context && EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_DecryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_DecryptUpdate(context, nullptr, &length, reinterpret_cast<const unsigned char *>(associated.constData()),
                             associated.size()) == 1
        && EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &length,
                             reinterpret_cast<const unsigned char *>(cipher.constData()), cipher.size()) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex(context, nullptr, &length) == 1;
    EVP_CIPHER_CTX_free(context);
    return opened ? plain : QByteArray();
}

bool writePrivateFile(const QString &path, const QByteArray &data)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(data);
    return file.commit();
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    // Reads at most 4096 bytes; a missing file gives empty data.
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

} // namespace

TicketStore::TicketStore(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder)
{
}

QString TicketStore::sealedFile(const QString &userName) const
{
    // Hashed, so that a user name can never name a path.
    const QByteArray hash = QCryptographicHash::hash(userName.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The first 32 hex digits (128 bits of the digest) name the file.
    return m_folder + QStringLiteral("/ticket-") + QString::fromLatin1(hash.left(32));
}

QString TicketStore::keyFile() const
{
    return m_folder + QStringLiteral("/ticket.key");
}

QByteArray TicketStore::fallbackKey(bool create) const
{
    QByteArray key = readSmallFile(keyFile());
    // A key of the right size is used as it is. With create false, a missing or wrong-size key
    // yields empty data. With create true, it is replaced by a new random key, and files sealed
    // under the old key no longer open.
    if (key.size() == KeyBytes || !create)
        return key.size() == KeyBytes ? key : QByteArray();
    key.resize(KeyBytes);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeyBytes) != 1
        || !writePrivateFile(keyFile(), key))
        return {};
    return key;
}

bool TicketStore::writeSealed(const QString &userName, const QString &ticket)
{
    // The folder must exist and be private first; otherwise nothing is written.
    if (!PrivateDirectory::ensure(m_folder))
        return false;
    const QByteArray key = fallbackKey(true);
    // The user name is the associated data, matching readSealed().
    const QByteArray sealed = key.isEmpty() ? QByteArray() : seal(key, ticket.toUtf8(), userName.toUtf8());
    return !sealed.isEmpty() && writePrivateFile(sealedFile(userName), sealed);
}

QString TicketStore::readSealed(const QString &userName) const
{
    // Reading never creates a key; without one there is nothing to open.
    const QByteArray key = fallbackKey(false);
    if (key.isEmpty())
        return {};
    // A missing, altered or foreign file opens to empty data, so the ticket is empty.
    return QString::fromUtf8(open(key, readSmallFile(sealedFile(userName)), userName.toUtf8()));
}

// The desktop keyring is reached over the session bus; without one there is
// no keyring to ask, and asking would only wait for a time-out.
bool TicketStore::keyringReachable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

void TicketStore::write(const QString &userName, const QString &ticket)
{
    // Without a session bus, the sealed file is written at once, without a job.
    if (!keyringReachable()) {
        m_usedFallback = true;
        if (!writeSealed(userName, ticket))
            qCWarning(lcLogin) << "the ticket could not be remembered";
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(ServiceName, this);
    // The library's own plain-text fallback is turned off; the sealed file takes its place.
    job->setInsecureFallback(false);
    job->setKey(userName);
    job->setTextData(ticket);
    connect(job, &QKeychain::Job::finished, this, [this, userName, ticket](QKeychain::Job *finished) {
        // When the keyring succeeds, a sealed copy left by an earlier fallback is deleted.
        m_usedFallback = finished->error() != QKeychain::NoError;
        if (!m_usedFallback) {
            QFile::remove(sealedFile(userName));
            return;
        }
        qCInfo(lcLogin) << "no keyring answered, the ticket is kept sealed:" << finished->errorString();
        if (!writeSealed(userName, ticket))
            qCWarning(lcLogin) << "the ticket could not be remembered";
    });
    job->start();
}

void TicketStore::read(const QString &userName, ReadCallback done)
{
    if (!keyringReachable()) {
        m_usedFallback = true;
        // Answered later, as the keyring would.
        QMetaObject::invokeMethod(this, [this, userName, done = std::move(done)] { done(readSealed(userName)); },
                                  Qt::QueuedConnection);
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(ServiceName, this);
    job->setInsecureFallback(false);
    job->setKey(userName);
    // The job is captured because the finished argument is not used.
    connect(job, &QKeychain::Job::finished, this, [this, userName, job, done = std::move(done)](QKeychain::Job *) {
        const QString fromKeyring = job->error() == QKeychain::NoError ? job->textData() : QString();
        // An empty answer from the keyring, whether from an error or a missing entry, falls back
        // to the sealed file, which may hold a ticket written while the keyring was unreachable.
        m_usedFallback = fromKeyring.isEmpty();
        done(m_usedFallback ? readSealed(userName) : fromKeyring);
    });
    job->start();
}

void TicketStore::remove(const QString &userName)
{
    // The sealed file is always removed; the keyring entry is removed only when a bus is present,
    // and the delete job's result is not awaited.
    QFile::remove(sealedFile(userName));
    if (!keyringReachable())
        return;
    auto *job = new QKeychain::DeletePasswordJob(ServiceName, this);
    job->setInsecureFallback(false);
    job->setKey(userName);
    job->start();
}
