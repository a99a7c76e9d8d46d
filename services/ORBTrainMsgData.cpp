/*
 * Reads the training classes of a GetPXClass answer and builds the JSON body of the training
 * notice from them. parseBody appends one Item per element inside the two wrappers. noticeJson
 * orders the items by RowIndex and keeps at most MaxClassesInNotice.
 */
#include "ORBTrainMsgData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

bool ORBTrainMsgData::parseBody(const QDomElement &body)
{
    const QStringList path{QStringLiteral("GetPXClassResponse"), QStringLiteral("GetPXClassResult")};
    for (const QDomElement &element : ORBSoapData::items(body, path)) {
        Item item;
        // Unsigned fields read as 0 when absent, negative or not a number.
        item.rowIndex = unsignedNumber(element, "RowIndex");
        item.classId = unsignedNumber(element, "ClassID");
        item.beginDate = text(element, "BeginDate");
        item.endDate = text(element, "EndDate");
        item.classNum = text(element, "ClassNum");
        item.softName = text(element, "SoftName");
        item.className = text(element, "ClassName");
        item.classArea = text(element, "ClassArea");
        m_items.append(item);
    }
    return true;
}

QString ORBTrainMsgData::Item::displayText() const
{
    // Example: begin A, end B, name C and area D give "[A-B]CD"; with no end date they give
    // "[A]CD".
    if (!endDate.isEmpty())
        return QStringLiteral("[%1-%2]%3%4").arg(beginDate, endDate, className, classArea);
    return QStringLiteral("[%1]%2%3").arg(beginDate, className, classArea);
}

QByteArray ORBTrainMsgData::noticeJson() const
{
    QVector<Item> byRow = m_items;
    // The stable sort keeps answer order among classes with the same row index.
    std::stable_sort(byRow.begin(), byRow.end(), [](const Item &a, const Item &b) { return a.rowIndex < b.rowIndex; });
    QJsonArray classes;
    for (const Item &item : qAsConst(byRow)) {
        if (classes.size() == MaxClassesInNotice)
            break;
        // The class id is converted to qint64 so every uint value stays an exact, positive JSON
        // number.
        classes.append(QJsonObject{{QStringLiteral("Class"), item.displayText()},
                                   {QStringLiteral("ClassID"), qint64(item.classId)},
                                   {QStringLiteral("BeginDate"), item.beginDate}});
    }
    // An empty array becomes an empty byte array, which the caller treats as nothing to post.
    return classes.isEmpty() ? QByteArray() : QJsonDocument(classes).toJson(QJsonDocument::Compact);
}
