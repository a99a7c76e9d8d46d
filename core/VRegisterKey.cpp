/*
 * Wraps a registry key over the per-hive RegistryStore. open or create stores the normalised path
 * and points at the store, and the value calls read or write that path. close only drops the
 * pointer, since the key does not own the store.
 */
#include "VRegisterKey.h"

#include "platform/RegistryStore.h"

VRegisterKey::~VRegisterKey()
{
    close();
    m_path.clear();
}

long VRegisterKey::open(RegistryHive hive, const QString &path)
{
    // Closing first means a failed open leaves the key closed instead of still on its previous
    // path.
    close();
    RegistryStore &store = RegistryStore::forHive(hive);
    if (!store.isValid())
        return RegistryStatus::IoFailed;
    if (!store.keyExists(path))
        return RegistryStatus::FileNotFound;
    m_path = RegistryKeyName::normalize(path);
    m_handle = &store;
    return RegistryStatus::Success;
}

long VRegisterKey::create(RegistryHive hive, const QString &path)
{
    close();
    RegistryStore &store = RegistryStore::forHive(hive);
    // Unlike open, this makes no validity check; a failing createKey reports IoFailed.
    if (!store.createKey(path))
        return RegistryStatus::IoFailed;
    m_path = RegistryKeyName::normalize(path);
    m_handle = &store;
    return RegistryStatus::Success;
}

void VRegisterKey::close()
{
    m_handle = nullptr;
}

long VRegisterKey::queryStringValue(const QString &name, QString *value) const
{
    // A closed key gives InvalidHandle, and on every failure *value is left untouched.
    if (!m_handle)
        return RegistryStatus::InvalidHandle;
    const std::optional<RegistryValue> stored = m_handle->value(m_path, name);
    if (!stored)
        return RegistryStatus::FileNotFound;
    if (!stored->isStringType())
        return RegistryStatus::InvalidData;
    const QString text = stored->toString();
    // The limit counts the terminating zero: 511 characters fit, while 512 give MoreData.
    if (text.size() >= StringBufferLength)
        return RegistryStatus::MoreData;
    *value = text;
    return RegistryStatus::Success;
}

long VRegisterKey::queryDWordValue(const QString &name, quint32 *value) const
{
    if (!m_handle)
        return RegistryStatus::InvalidHandle;
    const std::optional<RegistryValue> stored = m_handle->value(m_path, name);
    if (!stored)
        return RegistryStatus::FileNotFound;
    // Only a DWord of exactly four bytes counts; any other type or size gives InvalidData.
    if (stored->type() != RegistryValueType::DWord || stored->data().size() != 4)
        return RegistryStatus::InvalidData;
    *value = stored->toDWord();
    return RegistryStatus::Success;
}

long VRegisterKey::setStringValue(const QString &name, const QString &value)
{
    if (!m_handle)
        return RegistryStatus::InvalidHandle;
    // Writes go to the stored path, and IoFailed is returned whenever the store refuses.
    return m_handle->setValue(m_path, name, RegistryValue::fromString(value)) ? RegistryStatus::Success
                                                                             : RegistryStatus::IoFailed;
}

long VRegisterKey::setDWordValue(const QString &name, quint32 value)
{
    if (!m_handle)
        return RegistryStatus::InvalidHandle;
    return m_handle->setValue(m_path, name, RegistryValue::fromDWord(value)) ? RegistryStatus::Success
                                                                            : RegistryStatus::IoFailed;
}
