#pragma once

#include <QVector>

// An ordered list of reference-counted objects that holds one reference to
// each of its members.
template <typename T>
class VInterfaceObjectList
{
public:
    VInterfaceObjectList() = default;
    VInterfaceObjectList(const VInterfaceObjectList &) = delete;
    VInterfaceObjectList &operator=(const VInterfaceObjectList &) = delete;
    ~VInterfaceObjectList() { clear(); }

    int count() const { return m_items.size(); }
    T at(int index) const { return m_items.at(index); }
    void append(T item) { item->addRef(); m_items.append(item); }
    void removeAt(int index) { m_items.takeAt(index)->release(); }
    void clear()
    {
        for (T item : qAsConst(m_items))
            item->release();
        m_items.clear();
    }

private:
    QVector<T> m_items;
};
