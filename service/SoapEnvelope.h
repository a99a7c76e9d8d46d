#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QStringList>
#include <QMap>
#include <QString>

namespace httplib { struct Response; }

// One SOAP call as ASP.NET web services take it: version 1.1 or 1.2 told
// by the envelope's namespace (clients send "text/xml" for both), the
// method as the first element of the body, its parameters as the method's
// child elements (one level of grouping elements is flattened into
// "group/name").
class SoapEnvelope
{
public:
    enum Version { Unknown, Soap11, Soap12 };

    static SoapEnvelope parse(const QByteArray &body);

    bool isValid() const { return m_version != Unknown && !m_method.isEmpty(); }
    Version version() const { return m_version; }
    QString method() const { return m_method; }
    QString param(const QString &name) const { return m_params.value(name); }

    // The answer envelope with the method's "…Response" and "…Result"
    // elements around resultXml (already serialised, may be empty). The
    // body element is "soap:Body" for both versions, the prefix bound to
    // the version's namespace, as ASP.NET writes it.
    static void answer(httplib::Response &response, Version version, const QString &method,
                       const QByteArray &resultXml);
    // Items as elements named itemName, each with one child per field (in
    // that order), inside an element named listName unless it is empty.
    static QByteArray listXml(const QString &listName, const QString &itemName, const QJsonArray &items,
                              const QStringList &fields);
    static void fault(httplib::Response &response, Version version, const QString &reason);

    static const char *serviceNamespace() { return "http://tempuri.org/"; }

private:
    Version m_version = Unknown;
    QString m_method;
    QMap<QString, QString> m_params;
};
