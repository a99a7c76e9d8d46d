/*
 * Maps QSettings-style calls onto one hive's RegistryStore below a fixed root key. Keys given by
 * callers go through locate, which turns "/" into "\", prefixes the groups opened with beginGroup
 * and splits off the last segment as the value name. Each write reaches the store at once, and a
 * failure only sets the AccessError status.
 */
#include "RegistrySettings.h"

#include "RegistryStore.h"

namespace {

QString toRegistrySeparators(QString key)
{
    return key.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString joinKeys(const QString &parent, const QString &child)
{
    if (parent.isEmpty())
        return child;
    if (child.isEmpty())
        return parent;
    return parent + QLatin1Char('\\') + child;
}

bool namesDefaultValue(const QString &name)
{
    return name == QLatin1String(".") || name.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
}

} // namespace

// When the path names no hive, m_store stays null: every later read returns its default and every
// write sets AccessError.
RegistrySettings::RegistrySettings(const QString &fullPath) : m_rootPath(fullPath)
{
    const std::optional<RegistryPath> path = RegistryPath::parse(toRegistrySeparators(fullPath));
    if (!path) {
        m_status = QSettings::AccessError;
        return;
    }
    m_store = &RegistryStore::forHive(path->hive);
    m_rootKey = path->key;
    if (!m_store->isValid())
        m_status = QSettings::AccessError;
}

QString RegistrySettings::currentKey() const
{
    QString key = m_rootKey;
    for (const QString &group : m_groups)
        key = joinKeys(key, group);
    return key;
}

RegistrySettings::Location RegistrySettings::locate(const QString &key) const
{
    const QString relative = RegistryKeyName::normalize(toRegistrySeparators(key));
    const int separator = relative.lastIndexOf(QLatin1Char('\\'));
    Location location;
    // Example: with the current key "Software\App" and key "a/b", the location is key
    // "Software\App\a" and name "b"; "a/Default" gives the empty name, the default value of "a".
    location.key = joinKeys(currentKey(), separator < 0 ? QString() : relative.left(separator));
    location.name = separator < 0 ? relative : relative.mid(separator + 1);
    if (namesDefaultValue(location.name))
        location.name.clear();
    return location;
}

QVariant RegistrySettings::value(const QString &key, const QVariant &defaultValue) const
{
    if (!m_store)
        return defaultValue;
    const Location location = locate(key);
    const std::optional<RegistryValue> stored = m_store->value(location.key, location.name);
    return stored ? stored->toVariant() : defaultValue;
}

void RegistrySettings::setValue(const QString &key, const QVariant &value)
{
    const Location location = locate(key);
    if (!m_store || !m_store->setValue(location.key, location.name, RegistryValue::fromVariant(value)))
        m_status = QSettings::AccessError;
}

void RegistrySettings::remove(const QString &key)
{
    if (!m_store) {
        m_status = QSettings::AccessError;
        return;
    }
    RegistryBatch batch;
    const QString relative = RegistryKeyName::normalize(toRegistrySeparators(key));
    // An empty key clears the current group's sub-keys and values in one batch but keeps the
    // group's own key.
    if (relative.isEmpty()) {
        const QString group = currentKey();
        for (const QString &child : m_store->subKeys(group))
            batch.deleteTree(joinKeys(group, child));
        for (const RegistryNamedValue &named : m_store->values(group))
            batch.deleteValue(group, named.name);
    } else {
        const Location location = locate(key);
        batch.deleteValue(location.key, location.name);
        // The default value has no sub-key of the same name, so for it only the value is deleted.
        if (!location.name.isEmpty())
            batch.deleteTree(joinKeys(location.key, location.name));
    }
    if (!m_store->apply(batch))
        m_status = QSettings::AccessError;
}

bool RegistrySettings::contains(const QString &key) const
{
    if (!m_store)
        return false;
    const Location location = locate(key);
    return m_store->value(location.key, location.name).has_value();
}

QStringList RegistrySettings::childGroups() const
{
    return m_store ? m_store->subKeys(currentKey()) : QStringList();
}

QStringList RegistrySettings::childKeys() const
{
    QStringList names;
    if (!m_store)
        return names;
    // The default value, stored with an empty name, is reported as "Default", which locate maps
    // back to the empty name.
    for (const RegistryNamedValue &named : m_store->values(currentKey()))
        names.append(named.name.isEmpty() ? QStringLiteral("Default") : named.name);
    return names;
}

void RegistrySettings::beginGroup(const QString &prefix)
{
    // Empty prefixes are still pushed so that each beginGroup is undone by exactly one endGroup;
    // joinKeys skips them when building the current key.
    m_groups.append(RegistryKeyName::normalize(toRegistrySeparators(prefix)));
}

void RegistrySettings::endGroup()
{
    if (!m_groups.isEmpty())
        m_groups.removeLast();
}

QString RegistrySettings::group() const
{
    QStringList nonEmpty;
    // Groups are shown with "/" as QSettings does, leaving out empty ones.
    for (const QString &group : m_groups) {
        if (!group.isEmpty())
            nonEmpty.append(QString(group).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return nonEmpty.join(QLatin1Char('/'));
}

QString RegistrySettings::fileName() const
{
    return m_rootPath;
}
