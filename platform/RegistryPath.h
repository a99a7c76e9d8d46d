#pragma once

#include <QString>

#include <optional>

enum class RegistryHive { CurrentUser, LocalMachine, ClassesRoot };

// A full registry path such as "HKEY_CURRENT_USER\Software\Kelmar\ORB": the
// hive and the key below it. The key is "\"-separated without empty segments;
// an empty key is the hive's root.
struct RegistryPath
{
    RegistryHive hive = RegistryHive::CurrentUser;
    QString key;

    // Accepts the long hive names and HKCU/HKLM/HKCR, in any case. Only "\"
    // separates keys: "/" is an ordinary character of a key name.
    static std::optional<RegistryPath> parse(const QString &fullPath);
    static QString hiveName(RegistryHive hive);

    QString toString() const;
    RegistryPath child(const QString &relativeKey) const;
    RegistryPath parent() const;
    bool isHiveRoot() const { return key.isEmpty(); }
};

namespace RegistryKeyName {

// Normalises a relative key: "\\a\\\\b\\" becomes "a\\b".
QString normalize(const QString &key);

// The comparison form of a key or value name. Names are case-insensitive and
// case-preserving: the store keeps the spelling it was first given and looks
// names up by this form.
QString fold(const QString &name);

} // namespace RegistryKeyName
