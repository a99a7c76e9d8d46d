/*
 * Tests VStringObjectList: placing items freely when unsorted, ordered insertion when sorted,
 * duplicate rules, find's insertion index, custom compare events and reverse order, objects that
 * travel with their strings and are freed by a deleter, and delimited-text round trips. Errors
 * arrive as TVKException, and messageOf turns them into comparable messages, which is empty when
 * nothing is thrown.
 */
#include "ThrownMessage.h"
#include "archive/TVKException.h"
#include "archive/VStringObjectList.h"

#include <QtTest>

namespace {

// Reads the list back through string(i), so each comparison also exercises the index accessor.
QStringList stringsOf(const VStringObjectList &list)
{
    QStringList strings;
    for (int i = 0; i < list.count(); ++i)
        strings.append(list.string(i));
    return strings;
}

QStringList strs(std::initializer_list<const char *> strings)
{
    QStringList list;
    for (const char *s : strings)
        list.append(QString::fromUtf8(s));
    return list;
}

// Orders by length, then by text: a comparison the list cannot know.
class ByLength : public CSortCompareEvent
{
public:
    // Shorter strings come first; strings of equal length fall back to text order.
    // QString::compare may return any magnitude, so the result is clamped to -1..1. Example: "bb"
    // against "aaa" gives -1 from length alone.
    int compare(const VStringObjectItem *left, const VStringObjectItem *right) override
    {
        if (left->string.size() != right->string.size())
            return left->string.size() < right->string.size() ? -1 : 1;
        return qBound(-1, QString::compare(left->string, right->string), 1);
    }
};

// Ignores case: equal strings for the event that the list's own comparison
// tells apart.
class IgnoringCase : public CSortCompareEvent
{
public:
    // "Beta" and "BETA" compare as 0 here, so the list treats them as duplicates.
    int compare(const VStringObjectItem *left, const VStringObjectItem *right) override
    {
        return qBound(-1, QString::compare(left->string, right->string, Qt::CaseInsensitive), 1);
    }
};

// Counts the instances alive, so that a test sees which ones were freed.
struct Counted {
    // The id is in alive exactly while the instance exists, so alive must outlive every Counted.
    explicit Counted(QSet<int> *alive, int id) : alive(alive), id(id) { alive->insert(id); }
    ~Counted() { alive->remove(id); }
    QSet<int> *alive;
    int id;
};

} // namespace

class tst_StringObjectList : public QObject
{
    Q_OBJECT

private slots:
    void unsortedAppends();
    void sortedAdditions_data();
    void sortedAdditions();
    void duplicates();
    void sortedListRefusesPlacement();
    void indexOutOfBounds();
    void findGivesInsertionIndex();
    void sortWithEventAndReverse();
    void objectsFollowTheirStrings();
    void sortedSearchUsesTheEvent_data();
    void sortedSearchUsesTheEvent();
    void duplicatesFollowTheEvent();
    void owningListFreesItsObjects();
    void owningListFreesRefusedObjects();
    void delimitedText_data();
    void delimitedText();
};

void tst_StringObjectList::unsortedAppends()
{
    VStringObjectList list;
    QCOMPARE(list.add(QStringLiteral("b")), 0);
    QCOMPARE(list.add(QStringLiteral("a")), 1);
    list.insert(0, QStringLiteral("c"));
    // Inserting at an index equal to count appends.
    list.insert(3, QStringLiteral("end"));
    QCOMPARE(stringsOf(list), strs({"c", "b", "a", "end"}));
    list.remove(1);
    list.setString(0, QStringLiteral("C"));
    QCOMPARE(stringsOf(list), strs({"C", "a", "end"}));
    QCOMPARE(list.indexOf(QStringLiteral("end")), 2);
    QCOMPARE(list.indexOf(QStringLiteral("missing")), -1);
}

void tst_StringObjectList::sortedAdditions_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("three") << strs({"b", "a", "c"}) << strs({"a", "b", "c"});
    QTest::newRow("reversed input") << strs({"e", "d", "c", "b", "a"}) << strs({"a", "b", "c", "d", "e"});
    QTest::newRow("duplicates side by side") << strs({"b", "a", "b", "c", "a"})
                                             << strs({"a", "a", "b", "b", "c"});
}

void tst_StringObjectList::sortedAdditions()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, order);
    VStringObjectList list;
    list.setSorted(true);
    // With sorting on, each add goes to its ordered place and equal strings end up side by side.
    for (const QString &s : qAsConst(added))
        list.add(s);
    QCOMPARE(stringsOf(list), order);

    // Turning sorting on sorts what is there.
    VStringObjectList later;
    for (const QString &s : qAsConst(added))
        later.add(s);
    // Switching sorting on also sorts the items already there.
    later.setSorted(true);
    QCOMPARE(stringsOf(later), order);
}

void tst_StringObjectList::duplicates()
{
    VStringObjectList list;
    list.setSorted(true);
    list.setDuplicates(VStringObjectList::Duplicates::Error);
    list.add(QStringLiteral("a"));
    // The refused add leaves the list unchanged.
    QCOMPARE(messageOf([&] { list.add(QStringLiteral("a")); }), QStringLiteral("String list does not allow duplicates"));
    QCOMPARE(list.count(), 1);

    // With Accept, the second "a" lands next to the first.
    list.setDuplicates(VStringObjectList::Duplicates::Accept);
    list.add(QStringLiteral("b"));
    list.add(QStringLiteral("a"));
    QCOMPARE(stringsOf(list), strs({"a", "a", "b"}));
}

void tst_StringObjectList::sortedListRefusesPlacement()
{
    VStringObjectList list;
    list.add(QStringLiteral("x"));
    list.setSorted(true);
    const QString refused = QStringLiteral("Operation not allowed on sorted list");
    // On a sorted list both explicit placements throw and leave the list as it was.
    QCOMPARE(messageOf([&] { list.insert(0, QStringLiteral("a")); }), refused);
    QCOMPARE(messageOf([&] { list.setString(0, QStringLiteral("a")); }), refused);
    QCOMPARE(stringsOf(list), strs({"x"}));
}

void tst_StringObjectList::indexOutOfBounds()
{
    VStringObjectList list;
    list.add(QStringLiteral("a"));
    list.add(QStringLiteral("b"));
    list.add(QStringLiteral("c"));
    QCOMPARE(messageOf([&] { list.string(3); }), QStringLiteral("List index out of bounds (3)"));
    QCOMPARE(messageOf([&] { list.object(-1); }), QStringLiteral("List index out of bounds (-1)"));
    QCOMPARE(messageOf([&] { list.remove(5); }), QStringLiteral("List index out of bounds (5)"));
    QCOMPARE(messageOf([&] { list.insert(4, QStringLiteral("d")); }), QStringLiteral("List index out of bounds (4)"));
}

void tst_StringObjectList::findGivesInsertionIndex()
{
    VStringObjectList list;
    list.setSorted(true);
    for (const char *s : {"b", "d", "f"})
        list.add(QLatin1String(s));
    int index = -1;
    // On a hit, find returns true and the match's index. On a miss it returns false and the index
    // where the string would go: "e" goes between "d" and "f" at 2, "a" goes at 0, and "z" goes at
    // count, 3.
    QVERIFY(list.find(QStringLiteral("d"), &index));
    QCOMPARE(index, 1);
    QVERIFY(!list.find(QStringLiteral("e"), &index));
    QCOMPARE(index, 2);
    QVERIFY(!list.find(QStringLiteral("a"), &index));
    QCOMPARE(index, 0);
    QVERIFY(!list.find(QStringLiteral("z"), &index));
    QCOMPARE(index, 3);
}

void tst_StringObjectList::sortWithEventAndReverse()
{
    VStringObjectList list;
    for (const char *s : {"ccc", "a", "bb", "dddd", "b", "aaa"})
        list.add(QLatin1String(s));
    ByLength byLength;
    list.setCompareEvent(&byLength);
    list.sort();
    // "bb" precedes "aaa" because the event compares length first.
    QCOMPARE(stringsOf(list), strs({"a", "b", "bb", "aaa", "ccc", "dddd"}));
    list.setReverseOrder(true);
    list.sort();
    QCOMPARE(stringsOf(list), strs({"dddd", "ccc", "aaa", "bb", "b", "a"}));
    // Without an event the list's own text order is used, still reversed: "bb" now comes before
    // "aaa".
    list.setCompareEvent(nullptr);
    list.sort();
    QCOMPARE(stringsOf(list), strs({"dddd", "ccc", "bb", "b", "aaa", "a"}));

    VStringObjectListCompareEvent own(&list);
    const VStringObjectItem x{QStringLiteral("x"), nullptr};
    const VStringObjectItem y{QStringLiteral("yyy"), nullptr};
    // The list's reverse flag is on, yet this event still returns -1. Reversing is therefore
    // applied outside the list's compare event.
    QCOMPARE(own.compare(&x, &y), -1);
    QCOMPARE(own.compare(&y, &x), 1);
    QCOMPARE(own.compare(&x, &x), 0);
}

void tst_StringObjectList::objectsFollowTheirStrings()
{
    int one = 1, two = 2, three = 3;
    VStringObjectList list;
    list.addObject(QStringLiteral("c"), &three);
    list.addObject(QStringLiteral("a"), &one);
    list.addObject(QStringLiteral("b"), &two);
    list.setSorted(true);
    // Sorting moved each object along with its string.
    QCOMPARE(list.object(0), static_cast<void *>(&one));
    QCOMPARE(list.object(2), static_cast<void *>(&three));
    QCOMPARE(list.indexOfObject(&two), 1);
    list.setObject(1, &three);
    // &three is now held at both index 1 and index 2, and nothing holds &two.
    QCOMPARE(list.indexOfObject(&two), -1);
}

void tst_StringObjectList::sortedSearchUsesTheEvent_data()
{
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("index");
    QTest::newRow("present") << false << strs({"a", "b", "bb", "aaa", "ccc", "dddd"}) << "bb" << true << 2;
    // "zz" is absent. It has the same length as "bb" but sorts after it, and it is shorter than
    // "aaa", so it would go at 3.
    QTest::newRow("absent goes by length") << false << strs({"a", "b", "bb", "aaa", "ccc", "dddd"}) << "zz" << false << 3;
    // In reverse, "zz" comes after "aaa" (longer) and before "bb" (text order reversed), so it
    // still goes at 3.
    QTest::newRow("reversed") << true << strs({"dddd", "ccc", "aaa", "bb", "b", "a"}) << "zz" << false << 3;
    QTest::newRow("reversed, present") << true << strs({"dddd", "ccc", "aaa", "bb", "b", "a"}) << "aaa" << true << 2;
}

void tst_StringObjectList::sortedSearchUsesTheEvent()
{
    QFETCH(bool, reverse);
    QFETCH(QStringList, order);
    QFETCH(QString, probe);
    QFETCH(bool, found);
    QFETCH(int, index);

    // Additions to a sorted list and a list sorted afterwards agree, and
    // find searches in that same order.
    ByLength byLength;
    VStringObjectList added;
    // The event and reverse flag are set before sorting is switched on, so every add already uses
    // them.
    added.setCompareEvent(&byLength);
    added.setReverseOrder(reverse);
    added.setSorted(true);
    VStringObjectList sortedLater;
    sortedLater.setCompareEvent(&byLength);
    sortedLater.setReverseOrder(reverse);
    for (const char *s : {"ccc", "a", "dddd", "bb", "b", "aaa"}) {
        added.add(QLatin1String(s));
        sortedLater.add(QLatin1String(s));
    }
    sortedLater.sort();
    sortedLater.setSorted(true);
    QCOMPARE(stringsOf(added), order);
    QCOMPARE(stringsOf(sortedLater), order);

    int at = -1;
    QCOMPARE(added.find(probe, &at), found);
    QCOMPARE(at, index);
    // indexOf on the sorted list agrees with find: the same index on a hit, -1 otherwise.
    QCOMPARE(added.indexOf(probe), found ? index : -1);
}

void tst_StringObjectList::duplicatesFollowTheEvent()
{
    IgnoringCase ignoringCase;
    VStringObjectList list;
    list.setCompareEvent(&ignoringCase);
    list.setSorted(true);
    list.setDuplicates(VStringObjectList::Duplicates::Error);
    list.add(QStringLiteral("Beta"));
    list.add(QStringLiteral("alpha"));
    // The duplicate test uses the event too: "BETA" equals "Beta" ignoring case.
    QCOMPARE(messageOf([&] { list.add(QStringLiteral("BETA")); }), QStringLiteral("String list does not allow duplicates"));
    list.add(QStringLiteral("Gamma"));
    // The case-insensitive order puts "alpha" first, even though "B" precedes "a" in plain
    // code-unit order.
    QCOMPARE(stringsOf(list), strs({"alpha", "Beta", "Gamma"}));
}

void tst_StringObjectList::owningListFreesItsObjects()
{
    QSet<int> alive;
    {
        VStringObjectList list;
        // Giving the list a deleter is what makes it own its objects.
        list.setObjectDeleter(VStringObjectList::deleterFor<Counted>());
        QVERIFY(list.ownsObjects());
        for (int id = 1; id <= 5; ++id)
            list.addObject(QString::number(id), new Counted(&alive, id));
        list.add(QStringLiteral("without an object"));

        // Removing the first item frees object 1.
        list.remove(0);
        QCOMPARE(alive, (QSet<int>{2, 3, 4, 5}));
        // Replacing an object frees the old one (2) and keeps the new one (6).
        list.setObject(0, new Counted(&alive, 6));
        QCOMPARE(alive, (QSet<int>{3, 4, 5, 6}));
        // Setting the object an item already holds keeps it.
        list.setObject(0, list.object(0));
        QCOMPARE(alive, (QSet<int>{3, 4, 5, 6}));
        // Replacing the contents from text frees every object still held (3, 4, 5 and 6).
        list.setDelimitedText(QStringLiteral("x,y"));
        QVERIFY(alive.isEmpty());
        list.addObject(QStringLiteral("z"), new Counted(&alive, 7));
        list.addObject(QStringLiteral("w"), new Counted(&alive, 8));
        list.clear();
        QVERIFY(alive.isEmpty());
        // This object is freed only when the list itself is destroyed at the closing brace.
        list.addObject(QStringLiteral("kept until the end"), new Counted(&alive, 9));
    }
    QVERIFY(alive.isEmpty());

    // A list without a deleter leaves its objects alone.
    Counted owned(&alive, 10);
    {
        VStringObjectList list;
        QVERIFY(!list.ownsObjects());
        list.addObject(QStringLiteral("a"), &owned);
        list.remove(0);
        list.addObject(QStringLiteral("b"), &owned);
    }
    // Object 10 survived being removed and the list's destruction; it is freed only when this
    // function returns.
    QCOMPARE(alive, QSet<int>{10});
}

void tst_StringObjectList::owningListFreesRefusedObjects()
{
    QSet<int> alive;
    VStringObjectList list;
    list.setObjectDeleter(VStringObjectList::deleterFor<Counted>());
    list.setSorted(true);
    list.setDuplicates(VStringObjectList::Duplicates::Error);
    list.addObject(QStringLiteral("a"), new Counted(&alive, 1));

    // Even a refused call frees the object it was handed: a duplicate add, an insert on a sorted
    // list and an out-of-range setObject. So only object 1 remains and the count stays 1.
    QVERIFY(!messageOf([&] { list.addObject(QStringLiteral("a"), new Counted(&alive, 2)); }).isEmpty());
    QVERIFY(!messageOf([&] { list.insert(0, QStringLiteral("b"), new Counted(&alive, 3)); }).isEmpty());
    QVERIFY(!messageOf([&] { list.setObject(4, new Counted(&alive, 4)); }).isEmpty());
    QCOMPARE(alive, QSet<int>{1});
    QCOMPARE(list.count(), 1);
}

void tst_StringObjectList::delimitedText_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QString>("text");
    // An empty last string still produces its delimiter, giving a trailing comma.
    QTest::newRow("default comma") << QString() << strs({"a", "b c", ""}) << QStringLiteral("a,b c,");
    // A field that contains the delimiter or a quote is wrapped in quotes, and each inner quote is
    // doubled.
    QTest::newRow("quoted") << QString() << strs({"x,y", "say \"hi\""})
                            << QStringLiteral("\"x,y\",\"say \"\"hi\"\"\"");
    // With ";" as the delimiter, a comma inside a field needs no quoting.
    QTest::newRow("semicolon") << QStringLiteral(";") << strs({"a,b", "c"}) << QStringLiteral("a,b;c");
    // The delimiter may be several characters long; a single "|" inside a field is not mistaken
    // for it.
    QTest::newRow("long delimiter") << QStringLiteral("||") << strs({"one", "two|three"})
                                    << QStringLiteral("one||two|three");
}

void tst_StringObjectList::delimitedText()
{
    QFETCH(QString, delimiter);
    QFETCH(QStringList, strings);
    QFETCH(QString, text);
    VStringObjectList list;
    QCOMPARE(list.delimiter(), QStringLiteral(","));
    // A null delimiter in the data row means keeping the default comma.
    if (!delimiter.isNull())
        list.setDelimiter(delimiter);
    for (const QString &s : qAsConst(strings))
        list.add(s);
    QCOMPARE(list.delimitedText(), text);

    VStringObjectList parsed;
    if (!delimiter.isNull())
        parsed.setDelimiter(delimiter);
    // Parsing the expected text with the same delimiter must give back the original strings.
    parsed.setDelimitedText(text);
    QCOMPARE(stringsOf(parsed), strings);
}

QTEST_GUILESS_MAIN(tst_StringObjectList)
#include "tst_stringobjectlist.moc"
