/*
 * Builds and reads registry values in their raw byte layout. The factory functions encode text as
 * UTF-16LE with zero terminators and numbers as little-endian, and the readers decode the same
 * bytes back, accepting short or unterminated data. Type numbers and their REG_ names are matched
 * through one table shared by name() and fromName(). fromVariant and toVariant pair up, so a
 * setting written from a QVariant reads back as a QVariant of a matching kind.
 */
#include "RegistryValue.h"

#include <QtEndian>

namespace {

// Copies each UTF-16 unit as two little-endian bytes with no terminator, so callers append the
// zero themselves; "ab" gives four bytes.
QByteArray utf16Bytes(const QString &text)
{
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

// Decodes UTF-16LE, tolerating an odd trailing byte as registry data may.
QString fromUtf16Bytes(const char *data, int byteCount)
{
    // Integer division drops an odd last byte: 5 bytes give 2 characters.
    QString text(byteCount / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(data, text.size(), reinterpret_cast<ushort *>(text.data()));
    return text;
}

// One table serves both lookups, so a type added here is named and parsed alike.
constexpr struct
{
    quint32 type;
    const char *name;
} kTypeNames[] = {
    {RegistryValueType::None, "REG_NONE"},
    {RegistryValueType::String, "REG_SZ"},
    {RegistryValueType::ExpandString, "REG_EXPAND_SZ"},
    {RegistryValueType::Binary, "REG_BINARY"},
    {RegistryValueType::DWord, "REG_DWORD"},
    {RegistryValueType::MultiString, "REG_MULTI_SZ"},
    {RegistryValueType::QWord, "REG_QWORD"},
};

} // namespace

namespace RegistryValueType {

QString name(quint32 type)
{
    for (const auto &entry : kTypeNames) {
        if (entry.type == type)
            return QLatin1String(entry.name);
    }
    // Type 5 has no entry and reads "REG_0x5"; fromName only knows the table's names, so it does
    // not parse this form back.
    return QStringLiteral("REG_0x%1").arg(type, 0, 16);
}

std::optional<quint32> fromName(const QString &name)
{
    for (const auto &entry : kTypeNames) {
        // Compared without case, so "reg_dword" gives DWord.
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.type;
    }
    return std::nullopt;
}

} // namespace RegistryValueType

RegistryValue RegistryValue::fromString(const QString &text, quint32 type)
{
    // The two zero bytes are the terminator: "ab" becomes 6 bytes.
    return RegistryValue(type, utf16Bytes(text) + QByteArray(2, '\0'));
}

RegistryValue RegistryValue::fromDWord(quint32 number)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(number, bytes.data());
    return RegistryValue(RegistryValueType::DWord, bytes);
}

RegistryValue RegistryValue::fromQWord(quint64 number)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(number, bytes.data());
    return RegistryValue(RegistryValueType::QWord, bytes);
}

RegistryValue RegistryValue::fromBinary(const QByteArray &bytes)
{
    return RegistryValue(RegistryValueType::Binary, bytes);
}

RegistryValue RegistryValue::fromMultiString(const QStringList &texts)
{
    QByteArray bytes;
    for (const QString &text : texts)
        bytes += utf16Bytes(text) + QByteArray(2, '\0');
    // The extra terminator ends the list: {"a","b"} gives a, zero, b, zero, zero in UTF-16, 10
    // bytes, and an empty list gives just 2 zero bytes.
    bytes += QByteArray(2, '\0');
    return RegistryValue(RegistryValueType::MultiString, bytes);
}

RegistryValue RegistryValue::fromVariant(const QVariant &value)
{
    switch (value.userType()) {
    // Bool is matched before the integer cases, so it is stored as text, not as a DWORD.
    case QMetaType::Bool:
        return fromString(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::Int:
    case QMetaType::UInt:
        // toUInt keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and toVariant's int cast
        // gives -1 back.
        return fromDWord(value.toUInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return fromQWord(value.toULongLong());
    case QMetaType::QStringList:
        return fromMultiString(value.toStringList());
    case QMetaType::QByteArray:
        return fromBinary(value.toByteArray());
    default:
        // A variant already holding a RegistryValue keeps its own type and bytes; any other type,
        // a double for example, is stored as its text.
        if (value.userType() == qMetaTypeId<RegistryValue>())
            return value.value<RegistryValue>();
        return fromString(value.toString());
    }
}

bool RegistryValue::isStringType() const
{
    return m_type == RegistryValueType::String || m_type == RegistryValueType::ExpandString;
}

QString RegistryValue::toString() const
{
    QString text = fromUtf16Bytes(m_data.constData(), m_data.size());
    // Cuts at the first zero, dropping the terminator; data with no zero is read whole.
    const int end = text.indexOf(QChar::Null);
    if (end >= 0)
        text.truncate(end);
    return text;
}

quint32 RegistryValue::toDWord() const
{
    char bytes[4] = {};
    // Short data is zero-padded in the high bytes: the two bytes 01 02 read as 0x0201, and empty
    // data reads as 0.
    memcpy(bytes, m_data.constData(), qMin<size_t>(4, m_data.size()));
    return qFromLittleEndian<quint32>(bytes);
}

quint64 RegistryValue::toQWord() const
{
    char bytes[8] = {};
    memcpy(bytes, m_data.constData(), qMin<size_t>(8, m_data.size()));
    return qFromLittleEndian<quint64>(bytes);
}

QStringList RegistryValue::toStringList() const
{
    // "a\0b\0\0" splits into a, b and two empty texts; cutting at the first empty one leaves a and
    // b, and an empty list's single zero gives no texts.
    QStringList texts = fromUtf16Bytes(m_data.constData(), m_data.size()).split(QChar::Null);
    // The list ends at the first empty text, as the registry reads it.
    const int end = texts.indexOf(QString());
    if (end >= 0)
        texts.erase(texts.begin() + end, texts.end());
    return texts;
}

QVariant RegistryValue::toVariant() const
{
    switch (m_type) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
        return toString();
    case RegistryValueType::DWord:
        // The int cast makes DWORDs above 0x7FFFFFFF read as negative, matching fromVariant's Int
        // case.
        return int(toDWord());
    case RegistryValueType::QWord:
        return qint64(toQWord());
    case RegistryValueType::MultiString:
        return toStringList();
    default:
        // Binary, None and unnamed types come back as the raw bytes.
        return m_data;
    }
}
