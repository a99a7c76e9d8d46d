#pragma once

#include "ORBSoapData.h"

#include <QByteArray>

// The training classes of a "GetPXClass" answer.
class ORBTrainMsgData : public ORBSoapData
{
public:
    static constexpr int MaxClassesInNotice = 5;

    struct Item
    {
        uint rowIndex = 0;
        uint classId = 0;
        QString beginDate;
        QString endDate;
        QString classNum;
        QString softName;
        QString className;
        QString classArea;

        // "[begin-end]name area", or "[begin]name area" without an end date.
        QString displayText() const;
    };

    QVector<Item> items() const { return m_items; }
    // The body of message 120: an array of at most five
    // {"Class", "ClassID", "BeginDate"} in row order; empty without classes.
    QByteArray noticeJson() const;

protected:
    bool parseBody(const QDomElement &body) override;

private:
    QVector<Item> m_items;
};
