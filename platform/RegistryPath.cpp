/*
 * Parses and builds full registry paths from a small table that gives each hive a long and a short
 * name. Key parts are kept normalised through RegistryKeyName::normalize, so child and parent can
 * build and cut paths by plain string joins on "\".
 */
#include "RegistryPath.h"

#include <QStringList>

namespace {

struct HiveNames
{
    RegistryHive hive;
    const char *longName;
    const char *shortName;
};

constexpr HiveNames kHives[] = {
    {RegistryHive::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegistryHive::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegistryHive::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
};

} // namespace

std::optional<RegistryPath> RegistryPath::parse(const QString &fullPath)
{
    const QString trimmed = fullPath.trimmed();
    const int separator = trimmed.indexOf(QLatin1Char('\\'));
    const QString head = separator < 0 ? trimmed : trimmed.left(separator);
    for (const HiveNames &names : kHives) {
        if (head.compare(QLatin1String(names.longName), Qt::CaseInsensitive) == 0
            || head.compare(QLatin1String(names.shortName), Qt::CaseInsensitive) == 0) {
            RegistryPath path;
            path.hive = names.hive;
            if (separator >= 0)
                path.key = RegistryKeyName::normalize(trimmed.mid(separator + 1));
            return path;
        }
    }
    return std::nullopt;
}

QString RegistryPath::hiveName(RegistryHive hive)
{
    for (const HiveNames &names : kHives) {
        if (names.hive == hive)
            return QLatin1String(names.longName);
    }
    Q_UNREACHABLE();
    return {};
}

QString RegistryPath::toString() const
{
    return key.isEmpty() ? hiveName(hive) : hiveName(hive) + QLatin1Char('\\') + key;
}

RegistryPath RegistryPath::child(const QString &relativeKey) const
{
    const QString below = RegistryKeyName::normalize(relativeKey);
    RegistryPath path = *this;
    if (!below.isEmpty())
        path.key = key.isEmpty() ? below : key + QLatin1Char('\\') + below;
    return path;
}

// At the hive root, and for a one-segment key such as "Software", the result is the hive root.
RegistryPath RegistryPath::parent() const
{
    RegistryPath path = *this;
    const int separator = key.lastIndexOf(QLatin1Char('\\'));
    path.key = separator < 0 ? QString() : key.left(separator);
    return path;
}

namespace RegistryKeyName {

QString normalize(const QString &key)
{
    // The common case (already normal) costs one scan and no allocation.
    const bool clean = !key.startsWith(QLatin1Char('\\')) && !key.endsWith(QLatin1Char('\\'))
                       && !key.contains(QLatin1String("\\\\"));
    if (clean)
        return key;
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Example: "Software" and "SOFTWARE" fold to the same string, so they name one key in the store.
QString fold(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace RegistryKeyName
