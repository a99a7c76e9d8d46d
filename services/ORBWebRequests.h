#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The two kinds of request the server queries make through the socket
// client: a SOAP 1.2 call of the client web service, and a plain GET. Each
// gives the answer text, or an empty text when the request failed.
namespace ORBWebRequests {

inline const QString ClientServicePath = QStringLiteral("/DERorIdiduva/ClientService.asmx/");

struct Parameter
{
    QString name;
    QString value;
    // The grouping element the parameter belongs in; empty for none.
    QString parent;
};

QString callClientService(const QString &method, const QList<Parameter> &parameters);
// parameters are sent as given: callers encode the values.
QString get(const QString &url, const QList<Parameter> &parameters = {});

} // namespace ORBWebRequests
