/*
 * Each request gets its own CWebService. It is aimed either at a method of the client web service
 * over SOAP 1.2 or at a given URL over GET. Both then share one helper that adds the parameters,
 * sends and waits. A failure in setup, send or wait gives an empty text.
 */
#include "ORBWebRequests.h"

#include "core/ORBServiceHosts.h"
#include "network/CWebService.h"

namespace ORBWebRequests {

namespace {

QString send(CWebService &service, const QList<Parameter> &parameters)
{
    for (const Parameter &parameter : parameters)
        service.AddParam(parameter.name, parameter.value, parameter.parent);
    // The wait runs only after a successful send, so a failed send never blocks on a response.
    if (!service.SendRequest() || !service.WaitResponse())
        return QString();
    return service.GetResponseText();
}

} // namespace

QString callClientService(const QString &method, const QList<Parameter> &parameters)
{
    CWebService service;
    if (!service.SetUrl(ORBServiceHosts::url(ORBServiceHosts::ClientWebService, ClientServicePath + method))
        || !service.SetRequestType(CWebService::RequestSoap12))
        return QString();
    return send(service, parameters);
}

QString get(const QString &url, const QList<Parameter> &parameters)
{
    CWebService service;
    if (!service.SetUrl(url) || !service.SetRequestType(CWebService::RequestGet))
        return QString();
    return send(service, parameters);
}

} // namespace ORBWebRequests
