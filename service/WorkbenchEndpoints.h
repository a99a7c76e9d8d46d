#pragma once

#include "EndpointGroup.h"

class ServiceContext;

// The workbench service: channel list and channel packages, the updater's
// and the tools' upgrades, the skin catalogue and the new-version profile.
// Answers come from workbench/*.json and skins/skins.json.
class WorkbenchEndpoints : public EndpointGroup
{
public:
    explicit WorkbenchEndpoints(ServiceContext &context);
    void registerRoutes(httplib::Server &server) override;

private:
    ServiceContext &m_context;
};
