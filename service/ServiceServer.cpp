/*
 * Wires an httplib server to one data folder. The constructor creates the folder, file responder,
 * context and account store, each referring to the one before, and lists five endpoint groups.
 * bind opens the folder and the optional log, configures the routes and then binds to loopback;
 * run blocks until stop. Each request goes through the pre-routing handler, which prepares ranges
 * and multipart bodies, then the groups' routes, and finally a catch-all GET for static files.
 * Errors get a plain-text status body, exceptions become 500, and every answer is logged during
 * post-routing.
 */
#include "ServiceServer.h"

#include "AccountEndpoints.h"
#include "BoundedTaskQueue.h"
#include "ClientWebServiceEndpoints.h"
#include "ContentTypes.h"
#include "EndpointGroup.h"
#include "MultipartForm.h"
#include "RequestPath.h"
#include "ServiceLog.h"
#include "ServiceSiteEndpoints.h"
#include "UsageEndpoints.h"
#include "WorkbenchEndpoints.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

const char *const LoopbackAddress = "127.0.0.1";

void setSocketOptions(int socket)
{
    // SO_REUSEADDR lets a restarted service bind its port while old connections still linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Accepted sockets inherit it on Linux: small answers leave at once
    // instead of waiting for the client's delayed acknowledgement.
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// httplib applies the ranges it parsed to every answer, unclamped, and
// throws on a range past the end of a short body. Ranges are answered by
// StaticFileResponder alone, from the header, so the parsed ones go.
void forgetParsedRanges(const httplib::Request &request)
{
    // The handlers receive the request as const, so the cast is needed to clear the list.
    const_cast<httplib::Request &>(request).ranges.clear();
}

std::string statusText(int status)
{
    switch (status) {
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 413: return "413 Payload Too Large";
    case 414: return "414 URI Too Long";
    case 416: return "416 Range Not Satisfiable";
    case 429: return "429 Too Many Requests";
    // Any other status becomes just its number, for example "500".
    default: return std::to_string(status);
    }
}

} // namespace

ServiceServer::ServiceServer(const ServiceOptions &options)
    : m_options(options)
    , m_folder(options.dataFolder)
    , m_files(m_folder)
    , m_context(m_folder)
    , m_accounts(m_context)
    , m_server(std::make_unique<httplib::Server>())
{
    // Groups register their routes in this order, and httplib tries routes in registration order.
    // The static-file catch-all in configure comes after all of them.
    m_groups.push_back(std::make_unique<WorkbenchEndpoints>(m_context));
    m_groups.push_back(std::make_unique<ClientWebServiceEndpoints>(m_context));
    m_groups.push_back(std::make_unique<ServiceSiteEndpoints>(m_context));
    m_groups.push_back(std::make_unique<AccountEndpoints>(m_accounts));
    m_groups.push_back(std::make_unique<UsageEndpoints>(m_context));
}

ServiceServer::~ServiceServer() = default;

bool ServiceServer::bind(QString *error)
{
    // The folder is opened before the log, so a bad folder fails before any log file is created.
    if (!m_folder.open(error))
        return false;
    if (!m_options.logFile.isEmpty() && !m_log.open(m_options.logFile, error))
        return false;
    configure();
    // bind_to_any_port returns the chosen port or -1. bind_to_port returns a bool, mapped here to
    // the requested port or -1.
    m_port = m_options.port == 0 ? m_server->bind_to_any_port(LoopbackAddress)
                                 : (m_server->bind_to_port(LoopbackAddress, m_options.port) ? m_options.port : -1);
    if (m_port <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(QLatin1String(LoopbackAddress)).arg(m_options.port);
        return false;
    }
    return true;
}

bool ServiceServer::run()
{
    // Blocks the calling thread until stop is called from another thread.
    return m_server->listen_after_bind();
}

void ServiceServer::stop()
{
    m_server->stop();
}

void ServiceServer::configure()
{
    httplib::Server &server = *m_server;
    // Replaces httplib's default thread pool with a queue capped at WorkerThreads workers and
    // Backlog waiting connections.
    server.new_task_queue = [] { return new BoundedTaskQueue(WorkerThreads, Backlog); };
    server.set_socket_options(setSocketOptions);
    server.set_tcp_nodelay(true);
    // A connection may carry up to 10000 requests and is closed after 5 s idle. Reads and writes
    // each time out after 10 s.
    server.set_keep_alive_max_count(10000);
    server.set_keep_alive_timeout(5);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    // httplib rejects any request body larger than this with 413 before a handler runs.
    server.set_payload_max_length(MaxRequestBody);

    server.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        forgetParsedRanges(request);
        MultipartForm::keepBodyRaw(request);
        // Returning Unhandled lets routing go on to the registered routes.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const std::unique_ptr<EndpointGroup> &group : m_groups)
        group->registerRoutes(server);

    server.Get("/.*", [this](const httplib::Request &request, httplib::Response &response) {
        const RequestPath path(request);
        // RequestPath decides: a valid path is served from the folder, a malformed one gets 400,
        // and any other verdict gets 404.
        if (path.verdict() == RequestPath::Valid)
            m_files.respond(request, response, path.relativePath());
        else
            response.status = path.verdict() == RequestPath::Malformed ? 400 : 404;
    });

    server.set_error_handler([](const httplib::Request &request, httplib::Response &response) {
        forgetParsedRanges(request);
        // A text body is added only when none exists and no content provider streams one. A 416 is
        // left with an empty body.
        if (response.body.empty() && !response.content_provider_ && response.status != 416)
            response.set_content(statusText(response.status) + '\n', ContentTypes::text());
    });
    server.set_exception_handler([](const httplib::Request &request, httplib::Response &response,
                                    std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &exception) {
            qCWarning(lcService) << "request" << request.path.c_str() << "failed:" << exception.what();
        } catch (...) {
            qCWarning(lcService) << "request" << request.path.c_str() << "failed";
        }
        response.status = 500;
    });
    // Recorded as the answer is about to go out rather than after it went:
    // whoever reads the log once the answer arrived finds its line there.
    server.set_post_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        // Runs for every routed request, including error answers, just before sending.
        m_log.record(request, response);
    });
}
