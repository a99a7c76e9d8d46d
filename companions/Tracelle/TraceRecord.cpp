/*
 * Turns a record into the JSON the usage service takes, masking secret-looking values in every
 * text field with one case-insensitive pattern compiled once.
 */
#include "TraceRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

QString TraceRecord::withoutSecrets(const QString &text)
{
    // The name, then ":" or "=" with any quotes and blanks around it, then
    // the value up to the next separator.
    static const QRegularExpression secret(
        QStringLiteral("((?:pass(?:word|wd)?|pwd|ticket|token|secret)[\\w-]*[\"']?\\s*[:=]\\s*[\"']?)([^\"'&;,\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Group 1 keeps the name and separator, and only the value is replaced: "pwd=abc&x=1" becomes
    // "pwd=***&x=1", and the value stops at a quote, &, ;, comma or blank.
    QString masked = text;
    return masked.replace(secret, QStringLiteral("\\1") + Mask);
}

QByteArray TraceRecord::toJson(const QString &recordedAt) const
{
    // The time stamp is passed through unmasked.
    const QJsonObject object{
        {QStringLiteral("userName"), withoutSecrets(userName)},
        {QStringLiteral("productName"), withoutSecrets(productName)},
        {QStringLiteral("funcName"), withoutSecrets(funcName)},
        {QStringLiteral("funcData"), withoutSecrets(funcData)},
        {QStringLiteral("remarks"), withoutSecrets(remarks)},
        {QStringLiteral("furtherInfo"), withoutSecrets(furtherInfo)},
        {QStringLiteral("tags"), withoutSecrets(tags)},
        {QStringLiteral("recorded"), recordedAt},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
