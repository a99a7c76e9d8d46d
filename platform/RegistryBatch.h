#pragma once

#include "RegistryValue.h"

#include <QVector>

// Writes collected to be applied to one hive in a single transaction: either
// all of them are stored or none is. Keys are relative to the hive's root.
class RegistryBatch
{
public:
    enum class Kind { CreateKey, SetValue, DeleteValue, DeleteTree };

    struct Operation
    {
        Kind kind;
        QString key;
        QString name;
        RegistryValue value;
    };

    void createKey(const QString &key) { m_operations.append({Kind::CreateKey, key, {}, {}}); }
    void setValue(const QString &key, const QString &name, const RegistryValue &value)
    {
        m_operations.append({Kind::SetValue, key, name, value});
    }
    void deleteValue(const QString &key, const QString &name)
    {
        m_operations.append({Kind::DeleteValue, key, name, {}});
    }
    void deleteTree(const QString &key) { m_operations.append({Kind::DeleteTree, key, {}, {}}); }

    bool isEmpty() const { return m_operations.isEmpty(); }
    const QVector<Operation> &operations() const { return m_operations; }

private:
    QVector<Operation> m_operations;
};
