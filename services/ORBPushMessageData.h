#pragma once

#include "ORBSoapData.h"

#include <QByteArray>

// The push messages of a "MS_IF_GetDataInfoVersion" answer, in answer order.
class ORBPushMessageData : public ORBSoapData
{
public:
    struct Item
    {
        int id = 0;
        QString messageTitle;
        QString messageContent;
        int messageType = 0;
        QString messageUrl;
        int areaId = 0;
        int cityId = 0;
        QString userName;
        QString areaName;
        QString cityName;
        QString beginTime;
        QString endTime;
        int softType = 0;
        QString softName;
        int showType = 0;
        int beginHour = 0;
        int endHour = 0;
        QString version;

        // The body of message 122: compact JSON, numbers as numbers.
        QByteArray toJson() const;
    };

    QVector<Item> items() const { return m_items; }

protected:
    bool parseBody(const QDomElement &body) override;

private:
    QVector<Item> m_items;
};
