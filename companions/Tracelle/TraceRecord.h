#pragma once

#include <QByteArray>
#include <QString>

// One usage record as the workbench hands it over: seven texts.
struct TraceRecord
{
    QString userName;
    QString productName;
    QString funcName;
    QString funcData;
    QString remarks;
    QString furtherInfo;
    QString tags;

    // The record as the usage service takes it: a compact JSON object with
    // the seven keys and the time it was recorded, every secret masked.
    QByteArray toJson(const QString &recordedAt) const;

    // Masks the value of anything named like a password, a ticket or a token
    // ("pwd=…", "ticket:…", "\"Password\":\"…\"").
    static QString withoutSecrets(const QString &text);
    static inline const QString Mask = QStringLiteral("***");
};
