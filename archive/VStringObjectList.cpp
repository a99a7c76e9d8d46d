/*
 * Holds heap-allocated items that pair a string with an object pointer. In sorted mode, find's
 * binary search uses the same comparison as the sort, so it gives both lookups and insertion
 * points. Calls that change the list check the index and the sorted mode first and throw
 * TVKException on a refusal. Calls that hand over an object run these checks through
 * checkHandover, so an owning list frees a refused object. Delimited text turns the strings into
 * one quoted, joined string and parses it back.
 */
#include "VStringObjectList.h"

#include "TVKException.h"
#include "TVKMessages.h"

#include <QStringList>

#include <memory>
#include <utility>

namespace {

// Used until setDelimiter is called, even when the delimiter set is empty, because the
// DelimiterSet flag rather than the value decides.
const QString DefaultDelimiter = QStringLiteral(",");

// Narrows results to -1, 0 or 1, so that negating them for reverse order stays in range.
int sign(int value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

} // namespace

// Goes through the virtual compareStrings, so a subclass that overrides it changes both sorting
// and searching.
int VStringObjectListCompareEvent::compare(const VStringObjectItem *left, const VStringObjectItem *right)
{
    return sign(m_list->compareStrings(left->string, right->string));
}

VStringObjectList::VStringObjectList()
    : m_ownCompare(this)
{
}

VStringObjectList::~VStringObjectList()
{
    clear();
}

int VStringObjectList::add(const QString &string)
{
    return addObject(string, nullptr);
}

// An unsorted list appends. A sorted list inserts at the index find returns, which is in front of
// any equal strings: with ["a", "c"], adding "b" goes to index 1. With Duplicates::Error, an equal
// string throws instead, and an owning list frees the object.
int VStringObjectList::addObject(const QString &string, void *object)
{
    int index = m_items.size();
    checkHandover(object, [&] {
        if (m_sorted && find(string, &index) && m_duplicates == Duplicates::Error)
            throw TVKException(QLatin1String(TVKMessages::NoDuplicates));
    });
    m_items.insert(index, new VStringObjectItem{string, object});
    return index;
}

QString VStringObjectList::string(int index) const
{
    checkIndex(index);
    return m_items.at(index)->string;
}

void *VStringObjectList::object(int index) const
{
    checkIndex(index);
    return m_items.at(index)->object;
}

// Refused on a sorted list, because a new string could break the order.
void VStringObjectList::setString(int index, const QString &string)
{
    checkUnsorted();
    checkIndex(index);
    m_items.at(index)->string = string;
}

void VStringObjectList::setObject(int index, void *object)
{
    // The index check runs inside the handover, so a bad index still frees the new object.
    checkHandover(object, [&] { checkIndex(index); });
    void *previous = std::exchange(m_items.at(index)->object, object);
    // Setting the same pointer again must not free it.
    if (previous != object)
        freeObject(previous);
}

void VStringObjectList::insert(int index, const QString &string, void *object)
{
    checkHandover(object, [&] {
        checkUnsorted();
        // An index equal to count is allowed and appends.
        if (index != m_items.size())
            checkIndex(index);
    });
    m_items.insert(index, new VStringObjectItem{string, object});
}

void VStringObjectList::remove(int index)
{
    checkIndex(index);
    // The unique_ptr deletes the item after its object is freed, even if the deleter throws.
    const std::unique_ptr<VStringObjectItem> item(m_items.takeAt(index));
    freeObject(item->object);
}

void VStringObjectList::clear()
{
    // Taken out first, so that a deleter which looks at the list sees it
    // consistent.
    const QVector<VStringObjectItem *> items = std::exchange(m_items, {});
    for (VStringObjectItem *item : items) {
        freeObject(item->object);
        delete item;
    }
}

// Unsorted lists are scanned with compareStrings directly, so a compare event and reverse order
// play no part there.
int VStringObjectList::indexOf(const QString &string) const
{
    int index = -1;
    if (m_sorted)
        return find(string, &index) ? index : -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (compareStrings(m_items.at(i)->string, string) == 0)
            return i;
    }
    return -1;
}

int VStringObjectList::indexOfObject(const void *object) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->object == object)
            return i;
    }
    return -1;
}

// Unsorted lists go to indexOf, and sorted lists never do, so the two methods do not recurse into
// each other.
bool VStringObjectList::find(const QString &string, int *index) const
{
    if (!m_sorted) {
        *index = indexOf(string);
        return *index >= 0;
    }
    // The comparison of the sort, so that a list sorted by an event is
    // searched in that same order.
    const VStringObjectItem probe{string, nullptr};
    int low = 0;
    int high = m_items.size() - 1;
    bool found = false;
    // Lands on the first item not ordered before the probe. For ["a", "b", "b", "d"] and "b", the
    // search ends with low 1 and found true. For "c", it ends with low 3 and found false.
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int result = compareItems(m_items.at(middle), &probe);
        if (result < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            found = found || result == 0;
        }
    }
    *index = low;
    return found;
}

void VStringObjectList::sort()
{
    if (m_items.size() > 1)
        quickSort(0, m_items.size() - 1);
}

// Only switching on sorts; switching off keeps the current order.
void VStringObjectList::setSorted(bool sorted)
{
    if (sorted && !m_sorted)
        sort();
    m_sorted = sorted;
}

int VStringObjectList::compareItems(const VStringObjectItem *left, const VStringObjectItem *right) const
{
    CSortCompareEvent *event = m_compareEvent ? m_compareEvent : &m_ownCompare;
    const int result = event->compare(left, right);
    return m_reverseOrder ? -result : result;
}

void VStringObjectList::quickSort(int left, int right)
{
    // Recursion on the left part and iteration on the right keeps the
    // stack shallow on the side that loops.
    while (left < right) {
        int i = left;
        int j = right;
        // The pivot is held as a pointer, so it stays the same item while swaps move it within the
        // range.
        const VStringObjectItem *pivot = m_items.at((left + right) / 2);
        while (i <= j) {
            while (compareItems(m_items.at(i), pivot) < 0)
                ++i;
            while (compareItems(m_items.at(j), pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(m_items[i], m_items[j]);
                ++i;
                --j;
            }
        }
        // After partitioning, left..j holds items not after the pivot, and i..right holds items
        // not before it.
        if (left < j)
            quickSort(left, j);
        left = i;
    }
}

QString VStringObjectList::delimiter() const
{
    return (m_explicitProperties & DelimiterSet) ? m_delimiter : DefaultDelimiter;
}

void VStringObjectList::setDelimiter(const QString &delimiter)
{
    m_delimiter = delimiter;
    m_explicitProperties |= DelimiterSet;
}

// With delimiter ",", the strings ["a,b", "c\"d"] give "a,b" in quotes followed by ,"c""d".
QString VStringObjectList::delimitedText() const
{
    const QString separator = delimiter();
    QStringList parts;
    for (const VStringObjectItem *item : m_items) {
        QString text = item->string;
        // An empty separator is not searched for; only quotes and line breaks then cause quoting.
        if ((!separator.isEmpty() && text.contains(separator)) || text.contains(QLatin1Char('"'))
            || text.contains(QLatin1Char('\n')))
            text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        parts.append(text);
    }
    return parts.join(separator);
}

// Clears first, so empty text leaves an empty list. Items are added with add, so a sorted list
// places them and its duplicates policy may throw. A final item is always added, so "a," gives "a"
// and "".
void VStringObjectList::setDelimitedText(const QString &text)
{
    clear();
    const QString separator = delimiter();
    if (text.isEmpty())
        return;
    QString current;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character, and a single quote
            // ends the quoting.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                current += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (!separator.isEmpty() && text.midRef(i, separator.size()) == separator) {
            add(current);
            current.clear();
            // Skips the rest of a longer separator; the minus one is for the loop's own increment.
            i += separator.size() - 1;
        } else {
            current += c;
        }
    }
    add(current);
}

int VStringObjectList::compareStrings(const QString &left, const QString &right) const
{
    return QString::compare(left, right, Qt::CaseSensitive);
}

void VStringObjectList::checkIndex(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw TVKException(QString::fromLatin1(TVKMessages::ListIndexOutOfBounds).arg(index));
}

void VStringObjectList::checkUnsorted() const
{
    if (m_sorted)
        throw TVKException(QLatin1String(TVKMessages::SortedListOperation));
}

// Only TVKException frees the object, and it is rethrown afterwards.
void VStringObjectList::checkHandover(void *object, const std::function<void()> &checks) const
{
    try {
        checks();
    } catch (const TVKException &) {
        freeObject(object);
        throw;
    }
}

// Does nothing for null objects or for lists without a deleter.
void VStringObjectList::freeObject(void *object) const
{
    if (m_objectDeleter && object)
        m_objectDeleter(object);
}
