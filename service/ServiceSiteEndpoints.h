#pragma once

#include "EndpointGroup.h"

#include <cstddef>

class ServiceContext;
namespace httplib { struct Request; struct Response; }

// The service site: system messages, training classes and training
// notices, surveys, the sign-on redirect page, the IP-location page and the
// feedback form's upload. Answers from site/*.json; uploads are kept in
// ".state/feedback/".
class ServiceSiteEndpoints : public EndpointGroup
{
public:
    static constexpr std::size_t MaxPictureBytes = 2 * 1024 * 1024;

    explicit ServiceSiteEndpoints(ServiceContext &context);
    void registerRoutes(httplib::Server &server) override;

private:
    void systemMessages(const httplib::Request &request, httplib::Response &response) const;
    void trainingClasses(const httplib::Request &request, httplib::Response &response) const;
    void trainingNotices(const httplib::Request &request, httplib::Response &response, bool unreadOnly) const;
    void survey(const httplib::Request &request, httplib::Response &response) const;
    void surveyPage(const httplib::Request &request, httplib::Response &response) const;
    void signOnRedirect(const httplib::Request &request, httplib::Response &response) const;
    void location(const httplib::Request &request, httplib::Response &response) const;
    void feedback(const httplib::Request &request, httplib::Response &response);

    ServiceContext &m_context;
};
