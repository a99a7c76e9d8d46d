#pragma once

#include <QString>
#include <QVector>

// The document the push query sends as its "Request" parameter: an
// "MS_IO_GetMessageVersionListRequest" with one record per request.
struct ORBPushMessageRequest
{
    struct Record
    {
        uint maxId = 0;
        uint allMaxId = 0;
        int softType = 0;
        int messageType = 0;
        int areaId = 0;
        int cityId = 0;
        QString messageTypeName;
        QString areaName;
        QString cityName;
        QString version;
        QString userName;
        QString softName;
    };

    // The workbench asks for messages of type 6.
    static constexpr int WorkbenchMessageType = 6;

    QVector<Record> records;

    // Serialised with an indent of 1; empty without records.
    QString toXml() const;
};
