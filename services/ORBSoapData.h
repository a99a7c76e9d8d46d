#pragma once

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <QVector>

// The base of the records parsed from the maker's SOAP answers: the answer
// is loaded as a DOM document and its "soap:Body" handed to the record's own
// parser. Missing elements leave fields empty or 0; a number that is not one
// reads as 0.
class ORBSoapData
{
public:
    virtual ~ORBSoapData() = default;

    // False when the answer does not load or has no "soap:Body".
    bool parse(const QString &answer);

protected:
    virtual bool parseBody(const QDomElement &body) = 0;

    // The elements inside the wrappers named by path, below body; none when
    // a wrapper is missing.
    static QVector<QDomElement> items(const QDomElement &body, const QStringList &path);
    static QString text(const QDomElement &item, const char *name);
    static int number(const QDomElement &item, const char *name);
    static uint unsignedNumber(const QDomElement &item, const char *name);
};
