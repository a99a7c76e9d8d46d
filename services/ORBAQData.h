#pragma once

#include "ORBSoapData.h"

#include <QByteArray>

// The Q&A notices of an "AQ_IF_GetDataInfo" answer, in answer order.
class ORBAQData : public ORBSoapData
{
public:
    struct Item
    {
        int id = 0;
        int showType = 0;
        int beginHour = 0;
        int endHour = 0;
        QString userName;
        QString title;
        QString description;
        QString url;
        QString createDate;

        // The body of message 121: {"Title", "Description", "Url"}, compact.
        QByteArray toJson() const;
    };

    QVector<Item> items() const { return m_items; }

protected:
    bool parseBody(const QDomElement &body) override;

private:
    QVector<Item> m_items;
};
