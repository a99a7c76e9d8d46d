#pragma once

namespace httplib { class Server; }

// The paths of one of the maker's services and their answers.
class EndpointGroup
{
public:
    virtual ~EndpointGroup() = default;
    virtual void registerRoutes(httplib::Server &server) = 0;
};
