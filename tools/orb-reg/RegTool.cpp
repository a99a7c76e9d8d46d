/*
 * Carries out reg-style registry commands on RegistryStore hives. run lowercases the command,
 * sorts the later arguments into known switches and positional arguments in Options, then
 * dispatches. Each command parses its KEY with RegistryPath::parse and checks that the key or
 * value exists. Unless forced, it asks before overwriting or deleting, and only then writes.
 * Deletions go through one RegistryBatch, export goes through QSaveFile, and every message goes to
 * the injected streams.
 */
#include "RegTool.h"

#include "platform/RegFileTransfer.h"
#include "platform/RegistryStore.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

namespace {

// query, delete and export all report a missing key or value with this same text.
const QString kNotFound = QStringLiteral("The system was unable to find the specified registry key or value.");
const QString kDone = QStringLiteral("The operation completed successfully.");
// Only these names count as switches. "/tmp/a.reg" strips to "tmp/a.reg", which is not listed, so
// it stays positional.
const QStringList kSwitches = {QStringLiteral("v"), QStringLiteral("ve"), QStringLiteral("va"), QStringLiteral("t"),
                               QStringLiteral("d"), QStringLiteral("s"), QStringLiteral("f"), QStringLiteral("y")};

// An empty value name is the key's default value.
QString displayName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("(Default)") : name;
}

QString displayData(const RegistryValue &value)
{
    switch (value.type()) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
        return value.toString();
    case RegistryValueType::DWord:
        // The number is lower-case hex with no padding, e.g. a DWORD of 255 shows as "0xff".
        return QStringLiteral("0x%1").arg(value.toDWord(), 0, 16);
    case RegistryValueType::QWord:
        return QStringLiteral("0x%1").arg(value.toQWord(), 0, 16);
    case RegistryValueType::MultiString:
        // Strings are joined with a literal backslash-zero pair, e.g. {"a", "b"} shows as "a\0b".
        return value.toStringList().join(QLatin1String("\\0"));
    default:
        // Any other type shows its raw bytes as upper-case hex, e.g. bytes 0x0a 0xff show as
        // "0AFF".
        return QString::fromLatin1(value.data().toHex().toUpper());
    }
}

// A "0x" prefix in either case means hex, otherwise decimal. Both an unparsable text and a value
// above maximum give nullopt.
std::optional<quint64> parseNumber(const QString &text, quint64 maximum)
{
    bool ok = false;
    const quint64 number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                                       : text.toULongLong(&ok, 10);
    if (!ok || number > maximum)
        return std::nullopt;
    return number;
}

} // namespace

struct RegTool::Options
{
    QString command;
    QStringList positional;
    // Keeping this optional separates "no value named" (the whole key) from an empty name (the
    // default value).
    std::optional<QString> valueName;  // /v NAME, or empty for /ve
    bool allValues = false;            // /va
    bool recursive = false;            // /s without an argument (query)
    QString type = QStringLiteral("REG_SZ");
    QString separator = QStringLiteral("\\0");
    std::optional<QString> data;
    bool force = false;  // /f or /y
};

int RegTool::run(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usage();
    Options options;
    // The command word is matched without regard to case; switch names are lowercased the same way
    // below.
    options.command = arguments.first().toLower();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A file path such as "/tmp/a.reg" is an argument, not a switch.
        const QString name = argument.mid(1).toLower();
        const bool isSwitch = (argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-')))
                              && kSwitches.contains(name);
        if (!isSwitch) {
            options.positional.append(argument);
            continue;
        }
        // When a switch needs an argument and none follows, next returns false and the chain falls
        // through. A trailing "/v" thus ends in the invalid-syntax error.
        auto next = [&](QString *target) {
            if (i + 1 >= arguments.size())
                return false;
            *target = arguments.at(++i);
            return true;
        };
        QString text;
        if (name == QLatin1String("v") && next(&text)) {
            options.valueName = text;
        } else if (name == QLatin1String("ve")) {
            options.valueName = QString();
        } else if (name == QLatin1String("va")) {
            options.allValues = true;
        } else if (name == QLatin1String("t") && next(&text)) {
            options.type = text;
        } else if (name == QLatin1String("d") && next(&text)) {
            options.data = text;
        } else if (name == QLatin1String("s") && options.command == QLatin1String("add") && next(&text)) {
            options.separator = text;
        } else if (name == QLatin1String("s")) {
            options.recursive = true;
        } else if (name == QLatin1String("f") || name == QLatin1String("y")) {
            options.force = true;
        } else {
            return fail(QStringLiteral("Invalid syntax: \"%1\".").arg(argument));
        }
    }
    if (options.command == QLatin1String("query"))
        return query(options);
    if (options.command == QLatin1String("add"))
        return add(options);
    if (options.command == QLatin1String("delete"))
        return remove(options);
    if (options.command == QLatin1String("export"))
        return exportKey(options);
    if (options.command == QLatin1String("import"))
        return importFile(options);
    return usage();
}

int RegTool::query(const Options &options)
{
    if (options.positional.size() != 1)
        return usage();
    const std::optional<RegistryPath> path = RegistryPath::parse(options.positional.first());
    if (!path)
        return fail(QStringLiteral("Invalid key name."));
    // The key must exist up front, because queryKey prints headers before it could notice a
    // missing key.
    if (!RegistryStore::forHive(path->hive).keyExists(path->key))
        return fail(kNotFound);
    int matches = 0;
    const int status = queryKey(*path, options, options.recursive, &matches);
    // The match count is printed only for recursive searches, the same as the reg command.
    if (options.recursive)
        m_out << "End of search: " << matches << " match(es) found." << Qt::endl;
    return status;
}

// With /v the key header is printed only where the value exists; during recursion a missing value
// is skipped, otherwise it fails. Without /v all values print, and a non-recursive query then
// lists child key paths instead of descending.
int RegTool::queryKey(const RegistryPath &path, const Options &options, bool recursive, int *matches)
{
    RegistryStore &store = RegistryStore::forHive(path.hive);
    // Children are read once and serve both the listing and the recursion.
    const QStringList children = store.subKeys(path.key);
    if (options.valueName) {
        const std::optional<RegistryValue> value = store.value(path.key, *options.valueName);
        if (value) {
            m_out << Qt::endl << path.toString() << Qt::endl;
            printValue(*options.valueName, *value);
            ++*matches;
        } else if (!recursive) {
            return fail(kNotFound);
        }
    } else {
        m_out << Qt::endl << path.toString() << Qt::endl;
        for (const RegistryNamedValue &named : store.values(path.key)) {
            printValue(named.name, named.value);
            ++*matches;
        }
        if (!recursive) {
            m_out << Qt::endl;
            for (const QString &child : children)
                m_out << path.child(child).toString() << Qt::endl;
        }
    }
    if (recursive) {
        for (const QString &child : children)
            queryKey(path.child(child), options, true, matches);
    }
    m_out.flush();
    return 0;
}

void RegTool::printValue(const QString &name, const RegistryValue &value)
{
    m_out << "    " << displayName(name) << "    " << RegistryValueType::name(value.type()) << "    "
          << displayData(value) << Qt::endl;
}

int RegTool::add(const Options &options)
{
    if (options.positional.size() != 1)
        return usage();
    const std::optional<RegistryPath> path = RegistryPath::parse(options.positional.first());
    if (!path)
        return fail(QStringLiteral("Invalid key name."));
    RegistryStore &store = RegistryStore::forHive(path->hive);
    // With neither a value name nor data, add only creates the key. /d without /v writes the
    // default value.
    if (!options.valueName && !options.data) {
        if (!store.createKey(path->key))
            return fail(store.errorString());
        m_out << kDone << Qt::endl;
        return 0;
    }

    const std::optional<quint32> type = RegistryValueType::fromName(options.type);
    if (!type)
        return fail(QStringLiteral("Invalid type \"%1\".").arg(options.type));
    const QString data = options.data.value_or(QString());
    RegistryValue value;
    switch (*type) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
        value = RegistryValue::fromString(data, *type);
        break;
    case RegistryValueType::DWord:
    case RegistryValueType::QWord: {
        const bool dword = *type == RegistryValueType::DWord;
        // Empty data means 0. Values above the range are rejected: "4294967296" fails for
        // REG_DWORD but is accepted for REG_QWORD.
        const std::optional<quint64> number = parseNumber(data.isEmpty() ? QStringLiteral("0") : data,
                                                          dword ? 0xFFFFFFFFull : ~0ull);
        if (!number)
            return fail(QStringLiteral("Invalid %1 data \"%2\".").arg(options.type, data));
        value = dword ? RegistryValue::fromDWord(quint32(*number)) : RegistryValue::fromQWord(*number);
        break;
    }
    case RegistryValueType::Binary: {
        const QByteArray hex = data.toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits, so the round-trip compare rejects any
        // other input, e.g. "zz" or the odd-length "0A1". Empty data gives an empty binary value.
        if (hex.size() % 2 != 0 || bytes.toHex() != hex.toLower())
            return fail(QStringLiteral("Invalid REG_BINARY data \"%1\": give pairs of hex digits.").arg(data));
        value = RegistryValue::fromBinary(bytes);
        break;
    }
    case RegistryValueType::MultiString:
        // Splitting an empty string would give one empty element, so empty data makes an empty
        // list instead.
        value = RegistryValue::fromMultiString(data.isEmpty() ? QStringList() : data.split(options.separator));
        break;
    default:
        return fail(QStringLiteral("Values of type %1 cannot be added.").arg(options.type));
    }

    const QString name = options.valueName.value_or(QString());
    // The prompt appears only when the value already exists and /f was not given.
    if (!options.force && store.value(path->key, name)
        && !confirm(QStringLiteral("Value %1 exists, overwrite(Yes/No)? ").arg(displayName(name)))) {
        return fail(QStringLiteral("The operation was cancelled."));
    }
    if (!store.setValue(path->key, name, value))
        return fail(store.errorString());
    m_out << kDone << Qt::endl;
    return 0;
}

int RegTool::remove(const Options &options)
{
    if (options.positional.size() != 1)
        return usage();
    const std::optional<RegistryPath> path = RegistryPath::parse(options.positional.first());
    if (!path)
        return fail(QStringLiteral("Invalid key name."));
    RegistryStore &store = RegistryStore::forHive(path->hive);
    if (!store.keyExists(path->key))
        return fail(kNotFound);

    RegistryBatch batch;
    QString question;
    if (options.valueName) {
        if (!store.value(path->key, *options.valueName))
            return fail(kNotFound);
        batch.deleteValue(path->key, *options.valueName);
        question = QStringLiteral("Delete the registry value %1 (Yes/No)? ").arg(displayName(*options.valueName));
    } else if (options.allValues) {
        // With /va on a key that has no values, the batch is empty but is still confirmed and
        // applied.
        for (const RegistryNamedValue &named : store.values(path->key))
            batch.deleteValue(path->key, named.name);
        question = QStringLiteral("Delete all values under the registry key %1 (Yes/No)? ").arg(path->toString());
    } else {
        // Only the whole-key form refuses a hive root; value deletions under a root are allowed.
        if (path->isHiveRoot())
            return fail(QStringLiteral("The root key of a hive cannot be deleted."));
        batch.deleteTree(path->key);
        question = QStringLiteral("Permanently delete the registry key %1 (Yes/No)? ").arg(path->toString());
    }
    if (!options.force && !confirm(question))
        return fail(QStringLiteral("The operation was cancelled."));
    // The batch is handed over in one call after confirmation, so answering no leaves the key
    // untouched.
    if (!store.apply(batch))
        return fail(store.errorString());
    m_out << kDone << Qt::endl;
    return 0;
}

int RegTool::exportKey(const Options &options)
{
    if (options.positional.size() != 2)
        return usage();
    const std::optional<RegistryPath> path = RegistryPath::parse(options.positional.at(0));
    if (!path)
        return fail(QStringLiteral("Invalid key name."));
    const QString fileName = options.positional.at(1);
    RegFile file;
    // The key is read into memory before the target file is checked. A false result is reported as
    // a missing key.
    if (!RegFileTransfer::exportKey(*path, &file))
        return fail(kNotFound);
    if (!options.force && QFile::exists(fileName)
        && !confirm(QStringLiteral("File %1 already exists. Overwrite (Yes/No)? ").arg(fileName))) {
        return fail(QStringLiteral("The operation was cancelled."));
    }
    QSaveFile out(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(file.toBytes()) < 0 || !out.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(fileName, out.errorString()));
    m_out << kDone << Qt::endl;
    return 0;
}

int RegTool::importFile(const Options &options)
{
    if (options.positional.size() != 1)
        return usage();
    QFile in(options.positional.first());
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(in.fileName(), in.errorString()));
    QString error;
    // The whole file is parsed before anything is imported, so a syntax error changes no key.
    const std::optional<RegFile> file = RegFile::parse(in.readAll(), &error);
    if (!file)
        return fail(QStringLiteral("%1: %2").arg(in.fileName(), error));
    if (!RegFileTransfer::importFile(*file, &error))
        return fail(error);
    m_out << kDone << Qt::endl;
    return 0;
}

bool RegTool::confirm(const QString &question)
{
    m_out << question;
    m_out.flush();
    // Only "y" or "yes", in any case and with surrounding blanks, means yes. An empty line or end
    // of input means no.
    const QString answer = m_in.readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

int RegTool::fail(const QString &message)
{
    m_err << "ERROR: " << message << Qt::endl;
    return 1;
}

int RegTool::usage()
{
    m_err << "Usage:\n"
             "  orb-reg query KEY [/v NAME | /ve] [/s]\n"
             "  orb-reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_QWORD|REG_BINARY|REG_MULTI_SZ]\n"
             "              [/s SEPARATOR] [/d DATA] [/f]\n"
             "  orb-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
             "  orb-reg export KEY FILE [/y]\n"
             "  orb-reg import FILE\n"
             "KEY is a full path such as HKEY_CURRENT_USER\\Software\\Kelmar\\ORB (or HKCU\\...).\n"
          << Qt::flush;
    // Usage exits with 1, the same code as a failed command.
    return 1;
}
