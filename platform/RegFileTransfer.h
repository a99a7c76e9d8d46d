#pragma once

#include "RegFile.h"
#include "RegistryPath.h"

// Moves keys between the registry and .reg files.
namespace RegFileTransfer {

// The key with all its values and sub-keys, sub-keys in name order. Gives
// false when the key does not exist.
bool exportKey(const RegistryPath &path, RegFile *file);

// Checks every key path first, then applies each hive's part in one
// transaction: a file with a bad path changes nothing.
bool importFile(const RegFile &file, QString *errorString);

} // namespace RegFileTransfer
