/*
 * Loads a SOAP answer into a DOM and gives subclasses helpers that walk wrapper elements and read
 * child text as strings or numbers.
 */
#include "ORBSoapData.h"

#include <QDomDocument>

bool ORBSoapData::parse(const QString &answer)
{
    QDomDocument document;
    if (!document.setContent(answer))
        return false;
    // The body must be a direct child of the root and be named literally soap:Body.
    const QDomElement body = document.documentElement().firstChildElement(QStringLiteral("soap:Body"));
    return !body.isNull() && parseBody(body);
}

QVector<QDomElement> ORBSoapData::items(const QDomElement &body, const QStringList &path)
{
    QDomElement list = body;
    for (const QString &wrapper : path) {
        // At each level only the first element with that name is followed.
        list = list.firstChildElement(wrapper);
        if (list.isNull())
            return {};
    }
    QVector<QDomElement> found;
    for (QDomElement item = list.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
        found.append(item);
    return found;
}

QString ORBSoapData::text(const QDomElement &item, const char *name)
{
    return item.firstChildElement(QLatin1String(name)).text();
}

int ORBSoapData::number(const QDomElement &item, const char *name)
{
    // Whitespace around the number is allowed: " 42 " reads as 42.
    return text(item, name).trimmed().toInt();
}

uint ORBSoapData::unsignedNumber(const QDomElement &item, const char *name)
{
    return text(item, name).trimmed().toUInt();
}
