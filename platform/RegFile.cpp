/*
 * Reads and writes files in the registry editor's text format. parse decodes the bytes by their
 * byte-order mark and drops carriage returns. Parser then walks the lines: header first, then
 * "[key]" blocks, each followed by value lines. The first error stops the run and is reported with
 * its line number. toText writes each value as quoted text, dword, hex or hex(type), choosing the
 * first form that keeps its bytes. toBytes stores that text as UTF-16LE with a byte-order mark.
 */
#include "RegFile.h"

#include <QStringList>
#include <QTextCodec>

namespace {

const QLatin1String kHeader("Windows Registry Editor Version 5.00");
const QLatin1String kNewline("\r\n");
// The registry editor keeps hex lines within 80 columns.
constexpr int kHexLineWidth = 80;

QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first, so that the backslashes added before quotes are not doubled
    // again.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString valueTarget(const QString &name)
{
    // An empty name is the key's default value, written "@".
    return name.isEmpty() ? QStringLiteral("@") : quoted(name);
}

// A string value is written as text only when that text reads back to the
// same bytes and fits on one line; anything else goes out as hex(1).
bool writableAsText(const RegistryValue &value)
{
    if (value.type() != RegistryValueType::String)
        return false;
    const QString text = value.toString();
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
           && RegistryValue::fromString(text).data() == value.data();
}

QString hexData(const QString &prefix, const QByteArray &bytes)
{
    QString line = prefix;
    QString out;
    for (int i = 0; i < bytes.size(); ++i) {
        // Each byte is written as two lowercase hex digits, with a comma after every byte but the
        // last.
        QString item = QStringLiteral("%1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0'));
        if (i + 1 < bytes.size())
            item += QLatin1Char(',');
        // Room is kept for the trailing "\" within 79 columns. For example, a 77-character line
        // plus "ab," needs 81, which is more than 79, so the line is closed and the item starts a
        // new one indented by two blanks.
        if (line.size() + item.size() + 1 > kHexLineWidth - 1) {
            out += line + QLatin1String("\\") + kNewline;
            line = QStringLiteral("  ");
        }
        line += item;
    }
    return out + line;
}

QString formatValue(const RegFile::ValueLine &line)
{
    const QString target = valueTarget(line.name) + QLatin1Char('=');
    // A line without a value is a deletion, written "name=-".
    if (!line.value)
        return target + QLatin1Char('-');
    const RegistryValue &value = *line.value;
    if (writableAsText(value))
        return target + quoted(value.toString());
    // Only a four-byte dword uses this form, padded to eight digits: 255 is written
    // dword:000000ff.
    if (value.type() == RegistryValueType::DWord && value.data().size() == 4)
        return target + QStringLiteral("dword:%1").arg(value.toDWord(), 8, 16, QLatin1Char('0'));
    if (value.type() == RegistryValueType::Binary)
        return hexData(target + QLatin1String("hex:"), value.data());
    // Other types put their number in hex without padding, so type 7 gives "hex(7):" and type 16
    // gives "hex(10):".
    return hexData(target + QStringLiteral("hex(%1):").arg(value.type(), 0, 16), value.data());
}

QString decode(const QByteArray &bytes)
{
    // The byte-order mark is dropped. Text without the UTF-16LE mark is read as UTF-8, whether or
    // not it has a UTF-8 mark.
    if (bytes.startsWith("\xFF\xFE"))
        return QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

class Parser
{
public:
    // Splitting on "\n" alone works because parse has already removed every "\r".
    explicit Parser(const QString &text) : m_lines(text.split(QLatin1Char('\n'))) {}

    std::optional<RegFile> run(QString *errorString);

private:
    bool parseValueLine(const QString &line, RegFile::ValueLine *value);
    bool parseQuoted(const QString &line, int *pos, QString *text);
    bool parseData(const QString &data, std::optional<RegistryValue> *value);
    // Records the error with the current 1-based line number and returns false, so callers can
    // return its result directly.
    bool fail(const QString &what)
    {
        m_error = QStringLiteral("line %1: %2").arg(m_lineNumber).arg(what);
        return false;
    }

    QStringList m_lines;
    int m_lineNumber = 0;
    QString m_error;
};

std::optional<RegFile> Parser::run(QString *errorString)
{
    RegFile file;
    bool headerSeen = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        m_lineNumber = i + 1;
        QString line = m_lines.at(i).trimmed();
        // Blank lines and ";" comments are skipped everywhere, even before the header.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (!headerSeen) {
            if (line != kHeader) {
                fail(QStringLiteral("the file does not begin with \"%1\"").arg(kHeader));
                break;
            }
            headerSeen = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                fail(QStringLiteral("a key line must end with \"]\""));
                break;
            }
            RegFile::KeyBlock block;
            // The text between the brackets is the key path; a leading "-" marks the key for
            // removal and is taken off.
            block.path = line.mid(1, line.size() - 2);
            if (block.path.startsWith(QLatin1Char('-'))) {
                block.remove = true;
                block.path.remove(0, 1);
            }
            // Rejects "[]", "[-]" and paths made only of blanks.
            if (block.path.trimmed().isEmpty()) {
                fail(QStringLiteral("empty key name"));
                break;
            }
            file.keys.append(block);
            continue;
        }
        // A hex list may go on over several lines, each but the last ending in "\".
        const int firstLine = m_lineNumber;
        // Continuation lines are joined with their "\" removed. A final line of the file that ends
        // in "\" keeps it.
        while (line.endsWith(QLatin1Char('\\')) && i + 1 < m_lines.size()) {
            line.chop(1);
            line += m_lines.at(++i).trimmed();
        }
        // The line number goes back to the first physical line, so errors point to where the value
        // starts.
        m_lineNumber = firstLine;
        // A value needs a key before it, and a removal block takes no values.
        if (file.keys.isEmpty() || file.keys.last().remove) {
            fail(QStringLiteral("a value must follow the key it belongs to"));
            break;
        }
        RegFile::ValueLine value;
        if (!parseValueLine(line, &value))
            break;
        file.keys.last().values.append(value);
    }
    // A file holding only blanks and comments never reaches the header check inside the loop, so
    // it is caught here.
    if (m_error.isEmpty() && !headerSeen)
        m_error = QStringLiteral("the file does not begin with \"%1\"").arg(kHeader);
    if (!m_error.isEmpty()) {
        if (errorString)
            *errorString = m_error;
        return std::nullopt;
    }
    return file;
}

bool Parser::parseQuoted(const QString &line, int *pos, QString *text)
{
    // On success pos ends just past the closing quote, which lets the caller check what follows.
    if (*pos >= line.size() || line.at(*pos) != QLatin1Char('"'))
        return fail(QStringLiteral("expected a quoted text"));
    for (int i = *pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            *pos = i + 1;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            // A backslash at the very end leaves the loop, and the text is reported as not closed.
            if (++i >= line.size())
                break;
            const QChar escaped = line.at(i);
            if (escaped != QLatin1Char('\\') && escaped != QLatin1Char('"'))
                return fail(QStringLiteral("unknown escape \"\\%1\"").arg(escaped));
            text->append(escaped);
            continue;
        }
        text->append(c);
    }
    return fail(QStringLiteral("a quoted text is not closed"));
}

bool Parser::parseValueLine(const QString &line, RegFile::ValueLine *value)
{
    int pos = 0;
    // "@" is the default value, and its name stays empty.
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else if (!parseQuoted(line, &pos, &value->name)) {
        return false;
    }
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
    if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
        return fail(QStringLiteral("expected \"=\" after the value name"));
    return parseData(line.mid(pos + 1).trimmed(), &value->value);
}

bool Parser::parseData(const QString &data, std::optional<RegistryValue> *value)
{
    // "-" removes the value: it becomes an empty optional.
    if (data == QLatin1String("-")) {
        value->reset();
        return true;
    }
    if (data.startsWith(QLatin1Char('"'))) {
        int pos = 0;
        QString text;
        if (!parseQuoted(data, &pos, &text))
            return false;
        // Anything after the closing quote is rejected.
        if (pos != data.size())
            return fail(QStringLiteral("unexpected text after the closing quote"));
        *value = RegistryValue::fromString(text);
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6);
        bool ok = false;
        const quint32 number = digits.toUInt(&ok, 16);
        // Up to eight digits are allowed, so the largest dword is dword:ffffffff.
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return fail(QStringLiteral("a dword needs one to eight hex digits"));
        *value = RegistryValue::fromDWord(number);
        return true;
    }
    // Plain "hex:" means binary data.
    quint32 type = RegistryValueType::Binary;
    QString list;
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        list = data.mid(4);
    } else if (data.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
        const int close = data.indexOf(QLatin1String("):"));
        bool ok = false;
        // close > 4 requires at least one digit between "hex(" and "):". For "hex(7):00", close is
        // 5, mid(4, 1) is "7", and the type is 7. When "):" is missing, the type is 0 with ok
        // false, which is an error.
        type = close > 4 ? data.mid(4, close - 4).toUInt(&ok, 16) : 0;
        if (!ok)
            return fail(QStringLiteral("bad type in \"hex(...)\""));
        list = data.mid(close + 2);
    } else {
        return fail(QStringLiteral("unknown value data \"%1\"").arg(data.left(20)));
    }
    QByteArray bytes;
    const QStringList items = list.split(QLatin1Char(','));
    // An empty list gives a value with no bytes; "hex:" alone is not an error.
    if (!(items.size() == 1 && items.first().trimmed().isEmpty())) {
        for (const QString &item : items) {
            bool ok = false;
            const QString digits = item.trimmed();
            const uint byte = digits.toUInt(&ok, 16);
            // Each item must be one or two hex digits.
            if (!ok || digits.isEmpty() || digits.size() > 2)
                return fail(QStringLiteral("bad byte \"%1\" in a hex list").arg(digits));
            bytes.append(char(byte));
        }
    }
    *value = RegistryValue(type, bytes);
    return true;
}

} // namespace

std::optional<RegFile> RegFile::parse(const QByteArray &bytes, QString *errorString)
{
    QString text = decode(bytes);
    // Removing "\r" makes files with CRLF line ends parse the same as files with LF ends.
    text.remove(QLatin1Char('\r'));
    return Parser(text).run(errorString);
}

QString RegFile::toText() const
{
    // The header is followed by a blank line, and so is each key block.
    QString text = kHeader + kNewline + kNewline;
    for (const KeyBlock &block : keys) {
        text += QLatin1Char('[') + (block.remove ? QStringLiteral("-") : QString()) + block.path + QLatin1Char(']')
                + kNewline;
        for (const ValueLine &line : block.values)
            text += formatValue(line) + kNewline;
        text += kNewline;
    }
    return text;
}

QByteArray RegFile::toBytes() const
{
    const QString text = toText();
    // IgnoreHeader stops the codec from writing its own byte-order mark, since the mark is added
    // explicitly, once, before the text.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QByteArray("\xFF\xFE", 2)
           + QTextCodec::codecForName("UTF-16LE")->fromUnicode(text.constData(), text.size(), &state);
}
