#pragma once

#include "RegistryBatch.h"
#include "RegistryPath.h"
#include "RegistryValue.h"

#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

struct RegistryNamedValue
{
    QString name;
    RegistryValue value;
};

// What one committed write touched, as watchers see it: the key whose values
// or direct sub-keys changed, or (tree) a key removed with everything below.
struct RegistryChange
{
    QString keyFold;
    bool tree = false;

    bool affects(const QString &watchedFold, bool watchSubtree) const;
};

// One registry hive kept in an SQLite database file. Several processes use the
// same file at once; every write is one transaction, and reads go through an
// in-process cache that is dropped whenever any process commits a write.
// Keys are relative to the hive's root and "\"-separated; names are
// case-insensitive and case-preserving. The store is safe to use from several
// threads.
//
// A file that cannot be opened as a database (damaged, unreadable) is left
// untouched: the store is then invalid, reads find nothing and writes fail.
class RegistryStore
{
public:
    explicit RegistryStore(const QString &databaseFile);
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    // The process-wide store of a hive, in directory(), opened on first use.
    static RegistryStore &forHive(RegistryHive hive);
    // $ORB_REGISTRY_DIR, else the "orb/registry" folder of the user's
    // configuration folder ($XDG_CONFIG_HOME or ~/.config).
    static QString directory();
    static QString fileName(RegistryHive hive);

    bool isValid() const;
    QString errorString() const;

    bool keyExists(const QString &key) const;
    std::optional<RegistryValue> value(const QString &key, const QString &name) const;
    // Sub-key names in case-insensitive order; values in the order they were created.
    QStringList subKeys(const QString &key) const;
    QVector<RegistryNamedValue> values(const QString &key) const;

    bool createKey(const QString &key);
    bool setValue(const QString &key, const QString &name, const RegistryValue &value);
    bool deleteValue(const QString &key, const QString &name);
    // Removes the key with all its sub-keys and values; the root cannot go.
    bool deleteTree(const QString &key);
    bool apply(const RegistryBatch &batch);

    // For watchers: the shared counter raised by every committed write, and
    // the log of what the writes touched. changesSince() gives false when the
    // log no longer reaches back to the given sequence number.
    quint64 changeCounter() const;
    quint64 lastChangeSequence() const;
    bool changesSince(quint64 sequence, QVector<RegistryChange> *changes, quint64 *newest) const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
