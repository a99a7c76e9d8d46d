#pragma once

#include "RegistryPath.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

class RegistryStore;

// The settings object the workbench reads and writes its registry values
// with, shaped like QSettings on a full registry path:
//
//     RegistrySettings settings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB\\Debug"));
//     const bool on = settings.value(QStringLiteral("TraceLog"), false).toBool();
//
// "a/b" (or "a\\b") is the value "b" of the sub-key "a"; "Default" and "." name
// a key's default value. Writes are committed at once; see RegistryValue for
// how Qt types are stored.
class RegistrySettings
{
public:
    explicit RegistrySettings(const QString &fullPath);

    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    // Removes the value and the sub-key of that name; an empty key removes
    // everything in the current group.
    void remove(const QString &key);
    bool contains(const QString &key) const;

    QStringList childGroups() const;
    QStringList childKeys() const;

    void beginGroup(const QString &prefix);
    void endGroup();
    QString group() const;

    // Writes are already committed and reads see other processes' writes, so
    // there is nothing to flush; kept so that code reads like QSettings.
    void sync() {}
    QSettings::Status status() const { return m_status; }
    QString fileName() const;

private:
    struct Location
    {
        QString key;
        QString name;
    };
    Location locate(const QString &key) const;
    QString currentKey() const;

    RegistryStore *m_store = nullptr;
    QString m_rootKey;
    QString m_rootPath;
    QStringList m_groups;
    mutable QSettings::Status m_status = QSettings::NoError;
};
