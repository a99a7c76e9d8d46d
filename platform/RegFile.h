#pragma once

#include "RegistryValue.h"

#include <QVector>

#include <optional>

// The .reg text format ("Windows Registry Editor Version 5.00"): key blocks
// in brackets, "[-key]" to delete a key, and lines of `"name"=data` or
// `@=data` for the default value, where data is a quoted string, dword:,
// hex:, hex(N): or "-" to delete the value.
class RegFile
{
public:
    struct ValueLine
    {
        QString name;                        // empty for the default value "@"
        std::optional<RegistryValue> value;  // none: delete the value
    };

    struct KeyBlock
    {
        QString path;  // the full path, as written between the brackets
        bool remove = false;
        QVector<ValueLine> values;
    };

    QVector<KeyBlock> keys;

    // Reads UTF-16LE with its byte-order mark or UTF-8 (with or without one).
    // On a syntax error gives nothing and says where in errorString.
    static std::optional<RegFile> parse(const QByteArray &bytes, QString *errorString);

    // The text as the registry editor writes it, CR LF line ends.
    QString toText() const;
    // The text in UTF-16LE with a byte-order mark, the encoding of the format.
    QByteArray toBytes() const;
};
