#pragma once

#include "EndpointGroup.h"

class ServiceContext;

// The usage-trace component's upload: POST "/api/usage/v1/records" with
// one JSON object per line (or a JSON array of them), each stored as a line
// of ".state/usage/records.jsonl" with the time it arrived.
class UsageEndpoints : public EndpointGroup
{
public:
    static constexpr int MaxRecords = 10000;

    explicit UsageEndpoints(ServiceContext &context);
    void registerRoutes(httplib::Server &server) override;

private:
    ServiceContext &m_context;
};
