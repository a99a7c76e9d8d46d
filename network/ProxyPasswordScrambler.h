#pragma once

#include <QString>

// The stored form of the proxy password ("ProxyPass"): 100 bytes of the local
// code page that carry the Base64 of the password, shifted by one or two per
// byte under a key text, plus the key itself for checking. It keeps the
// password from being read at a glance in the registry; it is no encryption.
// The maker's programs read and write this form, so it stays byte for byte.
namespace ProxyPasswordScrambler {

inline constexpr int StoredLength = 100;
inline const QString DefaultKey = QStringLiteral("QxwPlainShift");

// The key text: the setting "ProxyPassKey" of the Options key, DefaultKey
// when it is not set.
QString key();

// The clear password, or an empty text when the stored text is not 100 bytes
// long, was made with another key or is damaged.
QString unscramble(const QString &stored, const QString &key);
// The stored form; empty when the password is too long for it (its Base64
// must fit in 60 bytes, so at most 45 bytes of the local code page) or the
// key is empty or too long.
QString scramble(const QString &password, const QString &key);

} // namespace ProxyPasswordScrambler
