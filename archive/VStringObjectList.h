#pragma once

#include "CSortCompareEvent.h"

#include <QString>
#include <QVector>

#include <functional>

// One string of a VStringObjectList with the object attached to it (owned
// by the list only when the list owns its objects).
struct VStringObjectItem {
    QString string;
    void *object = nullptr;
};

class VStringObjectList;

// Compares two items by the list's own string comparison.
class VStringObjectListCompareEvent : public CSortCompareEvent
{
public:
    explicit VStringObjectListCompareEvent(const VStringObjectList *list) : m_list(list) {}
    int compare(const VStringObjectItem *left, const VStringObjectItem *right) override;

private:
    const VStringObjectList *m_list;
};

// An ordered list of strings, each with an object pointer. In sorted mode
// additions go to their place by binary search, with the comparison the
// sort uses, and the duplicates policy decides whether an equal string may
// be added again. Refusals throw TVKException.
//
// A list given an object deleter owns its objects: it frees an object when
// its item is deleted, when another object replaces it, and when the list
// is cleared or destroyed. An object handed to an owning list belongs to it
// from the call on, so one whose addition is refused is freed at once.
class VStringObjectList
{
public:
    enum class Duplicates { Accept, Error };
    using ObjectDeleter = void (*)(void *object);

    template <typename T>
    static ObjectDeleter deleterFor()
    {
        return [](void *object) { delete static_cast<T *>(object); };
    }

    VStringObjectList();
    virtual ~VStringObjectList();
    VStringObjectList(const VStringObjectList &) = delete;
    VStringObjectList &operator=(const VStringObjectList &) = delete;

    virtual int add(const QString &string);
    virtual int addObject(const QString &string, void *object);
    virtual int count() const { return m_items.size(); }
    virtual QString string(int index) const;
    virtual void *object(int index) const;
    virtual void setString(int index, const QString &string);
    virtual void setObject(int index, void *object);
    virtual void insert(int index, const QString &string, void *object = nullptr);
    virtual void remove(int index);
    virtual void clear();
    virtual int indexOf(const QString &string) const;
    virtual int indexOfObject(const void *object) const;
    // In a sorted list a binary search; index is where the string is, or
    // where it would go.
    virtual bool find(const QString &string, int *index) const;
    virtual void sort();

    bool sorted() const { return m_sorted; }
    virtual void setSorted(bool sorted);
    Duplicates duplicates() const { return m_duplicates; }
    void setDuplicates(Duplicates duplicates) { m_duplicates = duplicates; }
    bool reverseOrder() const { return m_reverseOrder; }
    void setReverseOrder(bool reverse) { m_reverseOrder = reverse; }
    // Null restores the list's own comparison; the list does not own it.
    // A sorted list is expected to be in the event's order already.
    void setCompareEvent(CSortCompareEvent *event) { m_compareEvent = event; }
    // Null (the default) leaves the objects to their owners.
    void setObjectDeleter(ObjectDeleter deleter) { m_objectDeleter = deleter; }
    bool ownsObjects() const { return m_objectDeleter != nullptr; }

    QString delimiter() const;
    void setDelimiter(const QString &delimiter);
    // The strings joined by the delimiter; a string holding the delimiter,
    // a quote or a line break is quoted, its quotes doubled.
    virtual QString delimitedText() const;
    virtual void setDelimitedText(const QString &text);

    virtual int compareStrings(const QString &left, const QString &right) const;

private:
    static constexpr unsigned DelimiterSet = 0x1;

    void checkIndex(int index) const;
    void checkUnsorted() const;
    // Runs the checks of a call that hands the list an object; when they
    // refuse the call, an owning list frees the object.
    void checkHandover(void *object, const std::function<void()> &checks) const;
    void freeObject(void *object) const;
    int compareItems(const VStringObjectItem *left, const VStringObjectItem *right) const;
    void quickSort(int left, int right);

    QVector<VStringObjectItem *> m_items;
    bool m_sorted = false;
    bool m_reverseOrder = false;
    Duplicates m_duplicates = Duplicates::Accept;
    unsigned m_explicitProperties = 0;
    QString m_delimiter;
    CSortCompareEvent *m_compareEvent = nullptr;
    mutable VStringObjectListCompareEvent m_ownCompare;
    ObjectDeleter m_objectDeleter = nullptr;
};
