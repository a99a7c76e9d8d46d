/*
 * Converts between a hive's stored keys and the parsed key blocks of a .reg file. Export walks the
 * store depth-first and appends one block per key. Import turns each block into operations,
 * collected per hive in RegistryBatch objects, and only then hands each batch to its hive's
 * RegistryStore.
 */
#include "RegFileTransfer.h"

#include "RegistryStore.h"

#include <map>

namespace RegFileTransfer {

namespace {

// Appends the key's own block before recursing, so a parent always precedes its sub-keys and
// importing in file order creates keys top-down.
void exportTree(RegistryStore &store, const RegistryPath &path, RegFile *file)
{
    RegFile::KeyBlock block;
    block.path = path.toString();
    for (const RegistryNamedValue &named : store.values(path.key))
        block.values.append({named.name, named.value});
    file->keys.append(block);
    for (const QString &child : store.subKeys(path.key))
        exportTree(store, path.child(child), file);
}

} // namespace

bool exportKey(const RegistryPath &path, RegFile *file)
{
    RegistryStore &store = RegistryStore::forHive(path.hive);
    if (!store.keyExists(path.key))
        return false;
    exportTree(store, path, file);
    return true;
}

bool importFile(const RegFile &file, QString *errorString)
{
    // Nothing is written while the first loop runs, so a bad path returns before any store is
    // touched.
    std::map<RegistryHive, RegistryBatch> batches;
    for (const RegFile::KeyBlock &block : file.keys) {
        const std::optional<RegistryPath> path = RegistryPath::parse(block.path);
        if (!path) {
            *errorString = QStringLiteral("\"%1\" does not begin with a registry hive").arg(block.path);
            return false;
        }
        RegistryBatch &batch = batches[path->hive];
        // A "[-key]" block ignores any value lines listed under it.
        if (block.remove) {
            if (path->isHiveRoot()) {
                *errorString = QStringLiteral("the hive \"%1\" cannot be deleted").arg(block.path);
                return false;
            }
            batch.deleteTree(path->key);
            continue;
        }
        batch.createKey(path->key);
        for (const RegFile::ValueLine &line : block.values) {
            if (line.value)
                batch.setValue(path->key, line.name, *line.value);
            else
                batch.deleteValue(path->key, line.name);
        }
    }
    for (const auto &[hive, batch] : batches) {
        RegistryStore &store = RegistryStore::forHive(hive);
        if (!store.apply(batch)) {
            *errorString = store.errorString();
            return false;
        }
    }
    return true;
}

} // namespace RegFileTransfer
