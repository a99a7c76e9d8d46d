/*
 * Turns the resultList of a push-message answer into Item records and each Item back into a JSON
 * object for posting. ORBSoapData::parse hands the soap:Body to parseBody. parseBody follows the
 * three wrappers and appends one Item per child element of resultList, so items() keeps answer
 * order. The query thread then calls toJson on each item it posts.
 */
#include "ORBPushMessageData.h"

#include <QJsonDocument>
#include <QJsonObject>

bool ORBPushMessageData::parseBody(const QDomElement &body)
{
    const QStringList path{QStringLiteral("MS_IF_GetDataInfoVersionResponse"),
                           QStringLiteral("MS_IF_GetDataInfoVersionResult"), QStringLiteral("resultList")};
    // A missing wrapper yields no elements, so the answer still counts as parsed, with zero items.
    for (const QDomElement &element : ORBSoapData::items(body, path)) {
        Item item;
        // Numeric fields go through number(), so an absent or non-numeric element reads as 0:
        // <ID>abc</ID> gives id 0.
        item.id = number(element, "ID");
        item.messageTitle = text(element, "MessageTitle");
        item.messageContent = text(element, "MessageContent");
        item.messageType = number(element, "MessageType");
        item.messageUrl = text(element, "MessageUrl");
        item.areaId = number(element, "AreaID");
        item.cityId = number(element, "CityID");
        item.userName = text(element, "UserName");
        item.areaName = text(element, "AreaName");
        item.cityName = text(element, "CityName");
        item.beginTime = text(element, "BeginTime");
        item.endTime = text(element, "EndTime");
        item.softType = number(element, "SoftType");
        item.softName = text(element, "SoftName");
        item.showType = number(element, "ShowType");
        item.beginHour = number(element, "BeginHour");
        item.endHour = number(element, "EndHour");
        item.version = text(element, "Version");
        m_items.append(item);
    }
    return true;
}

QByteArray ORBPushMessageData::Item::toJson() const
{
    // Keys repeat the element names of the answer. Int fields become JSON numbers and the rest
    // JSON strings, so id 12 is written as 12, not "12".
    const QJsonObject object{
        {QStringLiteral("ID"), id},
        {QStringLiteral("MessageTitle"), messageTitle},
        {QStringLiteral("MessageContent"), messageContent},
        {QStringLiteral("MessageType"), messageType},
        {QStringLiteral("MessageUrl"), messageUrl},
        {QStringLiteral("AreaID"), areaId},
        {QStringLiteral("CityID"), cityId},
        {QStringLiteral("UserName"), userName},
        {QStringLiteral("AreaName"), areaName},
        {QStringLiteral("CityName"), cityName},
        {QStringLiteral("BeginTime"), beginTime},
        {QStringLiteral("EndTime"), endTime},
        {QStringLiteral("SoftType"), softType},
        {QStringLiteral("SoftName"), softName},
        {QStringLiteral("ShowType"), showType},
        {QStringLiteral("BeginHour"), beginHour},
        {QStringLiteral("EndHour"), endHour},
        {QStringLiteral("Version"), version},
    };
    // Compact output has no line breaks, so the body travels as a single line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
