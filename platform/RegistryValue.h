#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The registry's value types, numbered as the maker's programs know them.
namespace RegistryValueType {
enum : quint32 {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    MultiString = 7,
    QWord = 11,
};

// "REG_SZ", "REG_DWORD", ...; an unnamed type reads "REG_0x<hex>".
QString name(quint32 type);
std::optional<quint32> fromName(const QString &name);
} // namespace RegistryValueType

// One typed registry value in the byte layout the registry itself uses:
// strings are UTF-16LE with their terminating zero, a multi-string ends with an
// extra zero, numbers are little-endian. Keeping that layout lets the store,
// the .reg files and the maker's programs agree byte for byte.
class RegistryValue
{
public:
    RegistryValue() = default;
    RegistryValue(quint32 type, QByteArray data) : m_type(type), m_data(std::move(data)) {}

    static RegistryValue fromString(const QString &text, quint32 type = RegistryValueType::String);
    static RegistryValue fromDWord(quint32 number);
    static RegistryValue fromQWord(quint64 number);
    static RegistryValue fromBinary(const QByteArray &bytes);
    static RegistryValue fromMultiString(const QStringList &texts);

    // The type mapping of the settings facade: int and unsigned as DWORD, the
    // 64-bit integers as QWORD, a string list as multi-string, bytes as
    // binary, a bool as the text "true"/"false", anything else as its text.
    static RegistryValue fromVariant(const QVariant &value);

    quint32 type() const { return m_type; }
    const QByteArray &data() const { return m_data; }
    bool isStringType() const;

    QString toString() const;
    quint32 toDWord() const;
    quint64 toQWord() const;
    QStringList toStringList() const;

    // The reading side of fromVariant: DWORD as int, QWORD as qint64, the
    // string types as QString, a multi-string as QStringList, else the bytes.
    QVariant toVariant() const;

    bool operator==(const RegistryValue &other) const
    {
        return m_type == other.m_type && m_data == other.m_data;
    }
    bool operator!=(const RegistryValue &other) const { return !(*this == other); }

private:
    quint32 m_type = RegistryValueType::None;
    QByteArray m_data;
};

Q_DECLARE_METATYPE(RegistryValue)
