#pragma once

#include "ORBUsageEvent.h"

#include <QByteArray>
#include <QString>

// The seven texts a usage event is handed on as, with every default filled
// and line breaks taken out of the free texts.
struct ORBUserTraceRecord
{
    // What the defaults come from; read by the caller, so that the record
    // itself stays a plain value.
    struct Context
    {
        QString registryUserName;
        int editionTag = 0;
        QString fileVersion;
        QString applicationName;
        QString channelVersion;
    };

    static inline const QString DefaultProductName = QStringLiteral("ORB");
    static inline const QString ModuleNumber = QStringLiteral("1");

    QString userName;
    QString productName;
    QString funcName;
    QString funcData;
    QString remarks;
    QString furtherInfo;
    QString tags;

    static ORBUserTraceRecord fromEvent(const ORBUsageEvent &event, const Context &context);
    static QString editionWord(int editionTag);
    // QJsonDocument's default (indented) form with the seven keys.
    QByteArray toJson() const;
};
