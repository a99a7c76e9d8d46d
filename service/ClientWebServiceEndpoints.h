#pragma once

#include "EndpointGroup.h"

class ServiceContext;
class SoapEnvelope;
namespace httplib { struct Response; }

// The client web service, an ASP.NET-style SOAP endpoint (1.1 and 1.2) at
// "/DERorIdiduva/ClientService.asmx": push messages, Q&A notices and the
// product-version search, from client/push.json, client/aq.json and
// client/versions.json.
class ClientWebServiceEndpoints : public EndpointGroup
{
public:
    static constexpr const char *Path = "/DERorIdiduva/ClientService.asmx";

    explicit ClientWebServiceEndpoints(ServiceContext &context);
    void registerRoutes(httplib::Server &server) override;

private:
    void pushMessages(const SoapEnvelope &call, httplib::Response &response) const;
    void questionsAndAnswers(const SoapEnvelope &call, httplib::Response &response) const;
    void searchVersions(const SoapEnvelope &call, httplib::Response &response) const;
    bool isKnownCaller(const SoapEnvelope &call) const;

    ServiceContext &m_context;
};
