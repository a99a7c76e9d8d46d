#pragma once

#include "platform/RegistryPath.h"

#include <QString>

class RegistryStore;

// The status codes the registry calls give (0 is success).
namespace RegistryStatus {
enum : long {
    Success = 0,
    FileNotFound = 2,
    InvalidHandle = 6,
    InvalidData = 13,
    MoreData = 234,
    IoFailed = 1016,
};
}

// A small registry key wrapper: the key's path and an open handle, null while
// closed. Every call gives a status code instead of throwing.
class VRegisterKey
{
public:
    // Strings are read into a buffer of this many wide characters, the
    // terminating zero included.
    static constexpr int StringBufferLength = 512;

    VRegisterKey() = default;
    ~VRegisterKey();
    VRegisterKey(const VRegisterKey &) = delete;
    VRegisterKey &operator=(const VRegisterKey &) = delete;

    long open(RegistryHive hive, const QString &path);
    // Opens the key, creating it and any missing parents.
    long create(RegistryHive hive, const QString &path);
    void close();

    bool isOpen() const { return m_handle != nullptr; }
    const QString &path() const { return m_path; }

    long queryStringValue(const QString &name, QString *value) const;
    long queryDWordValue(const QString &name, quint32 *value) const;
    long setStringValue(const QString &name, const QString &value);
    long setDWordValue(const QString &name, quint32 value);

private:
    QString m_path;
    RegistryStore *m_handle = nullptr;
};
