/*
 * Encodes and decodes the 100-byte stored form of the proxy password in the local code page.
 * scramble Base64-encodes the password and raises each byte by one or two, depending on one bit of
 * the key. It pads with random letters up to byte 60, then writes the Base64 length and the key
 * length as letters offset from 'A'. Last comes the key, with the first byte of each character
 * raised by one. unscramble checks these fields against the given key before it reverses the
 * shift.
 */
#include "ProxyPasswordScrambler.h"

#include "ProxyValueNames.h"
#include "core/ORBRegistryRoots.h"
#include "platform/LocalCodePage.h"
#include "platform/RegistrySettings.h"

#include <QRandomGenerator>

namespace ProxyPasswordScrambler {

namespace {

constexpr int ScrambledCapacity = 60;
constexpr int LengthPosition = 60;
constexpr int KeyLengthPosition = 61;
constexpr int KeyPosition = 62;
constexpr int MaxDecodedBytes = 1024;

bool isLeadByte(uchar byte)
{
    // A first byte of a double-byte character in GBK.
    return byte >= 0x81 && byte <= 0xFE;
}

// Whether byte j is shifted by two rather than one.
bool shiftsTwice(const QByteArray &key, int j)
{
    const auto keyByte = uchar(key.at(j % key.size()));
    // The shift for byte j is bit j mod 8 of key byte j mod key length. For example, with j = 9
    // and a three-byte key, bit 1 of key byte 0 decides.
    return (keyByte >> (j % 8)) & 1;
}

QByteArray decodeBase64(const QByteArray &text)
{
    QByteArray decoded = QByteArray::fromBase64(text);
    decoded.truncate(MaxDecodedBytes);
    return decoded;
}

// Bytes that carry nothing; printable so that the stored text survives any
// reader of the local code page.
char fillByte()
{
    return char('a' + QRandomGenerator::global()->bounded(26));
}

} // namespace

QString key()
{
    return RegistrySettings(ORBRegistryRoots::Options).value(ProxyValueNames::ProxyPassKey, DefaultKey).toString();
}

QString unscramble(const QString &stored, const QString &keyText)
{
    const QByteArray s = LocalCodePage::fromUnicode(stored);
    const QByteArray k = LocalCodePage::fromUnicode(keyText);
    if (s.size() != StoredLength || k.isEmpty())
        return QString();
    // A length byte of 'A' + 20 gives n = 20. More than 60 cannot fit in front of the length
    // field.
    const int n = uchar(s.at(LengthPosition)) - 'A';
    if (n < 0 || n > ScrambledCapacity || uchar(s.at(KeyLengthPosition)) - 'A' != k.size())
        return QString();

    int p = KeyPosition;
    for (int i = 0; i < k.size(); ++i, ++p) {
        if (p >= StoredLength || uchar(uchar(s.at(p)) - 1) != uchar(k.at(i)))
            return QString();
        // The trail byte of a double-byte key character is stored unshifted, so it is compared
        // directly.
        if (isLeadByte(uchar(k.at(i)))) {
            ++i;
            ++p;
            if (i >= k.size() || p >= StoredLength || s.at(p) != k.at(i))
                return QString();
        }
    }

    QByteArray base64;
    for (int j = 0; j < n; ++j) {
        const auto c = uchar(uchar(s.at(j)) - (shiftsTwice(k, j) ? 2 : 1));
        base64.append(char(c));
        if (isLeadByte(c) && j + 1 < n)
            base64.append(s.at(++j));
    }
    return LocalCodePage::toUnicode(decodeBase64(base64));
}

QString scramble(const QString &password, const QString &keyText)
{
    const QByteArray base64 = LocalCodePage::fromUnicode(password).toBase64();
    const QByteArray k = LocalCodePage::fromUnicode(keyText);
    // A Base64 text over 60 bytes would run into the length field at byte 60. A key that ends past
    // byte 100 cannot be stored.
    if (base64.size() > ScrambledCapacity || k.isEmpty() || KeyPosition + k.size() > StoredLength)
        return QString();

    QByteArray s;
    s.reserve(StoredLength);
    for (int j = 0; j < base64.size(); ++j)
        s.append(char(uchar(base64.at(j)) + (shiftsTwice(k, j) ? 2 : 1)));
    // Random letters fill the gap, so the same password gives a different stored text each time.
    // unscramble never reads them, because n marks where the Base64 ends.
    while (s.size() < LengthPosition)
        s.append(fillByte());
    s.append(char('A' + base64.size()));
    s.append(char('A' + k.size()));
    for (int i = 0; i < k.size(); ++i) {
        s.append(char(uchar(k.at(i)) + 1));
        if (isLeadByte(uchar(k.at(i))) && i + 1 < k.size())
            s.append(k.at(++i));
    }
    while (s.size() < StoredLength)
        s.append(fillByte());
    return LocalCodePage::toUnicode(s);
}

} // namespace ProxyPasswordScrambler
