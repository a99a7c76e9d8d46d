/*
 * Reads each AQList element of an AQ_IF_GetDataInfo SOAP body into an Item, in answer order, and
 * turns an item into the compact JSON that carries its notice.
 */
#include "ORBAQData.h"

#include <QJsonDocument>
#include <QJsonObject>

bool ORBAQData::parseBody(const QDomElement &body)
{
    const QStringList path{QStringLiteral("AQ_IF_GetDataInfoResponse"), QStringLiteral("AQ_IF_GetDataInfoResult"),
                           QStringLiteral("AQList")};
    for (const QDomElement &element : ORBSoapData::items(body, path)) {
        Item item;
        item.id = number(element, "ID");
        item.showType = number(element, "ShowType");
        item.beginHour = number(element, "BeginHour");
        item.endHour = number(element, "EndHour");
        item.userName = text(element, "UserName");
        item.title = text(element, "Title");
        item.description = text(element, "Description");
        item.url = text(element, "URL");
        item.createDate = text(element, "CreateDate");
        m_items.append(item);
    }
    // Returns true even when no elements match, so an answer with no notices still parses
    // successfully.
    return true;
}

QByteArray ORBAQData::Item::toJson() const
{
    // Only title, description and url are sent; the other fields stay in the item.
    const QJsonObject object{{QStringLiteral("Title"), title},
                             {QStringLiteral("Description"), description},
                             {QStringLiteral("Url"), url}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
