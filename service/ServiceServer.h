#pragma once

#include "AccountStore.h"
#include "DataFolder.h"
#include "RequestLog.h"
#include "ServiceContext.h"
#include "ServiceOptions.h"
#include "StaticFileResponder.h"

#include <memory>
#include <vector>

namespace httplib { class Server; }
class EndpointGroup;

// The HTTP side of orb-service: one server on 127.0.0.1 that answers for
// every host of the maker. The endpoint groups claim their paths; any other
// GET is a file of the data folder.
class ServiceServer
{
public:
    static constexpr std::size_t MaxRequestBody = 16 * 1024 * 1024;
    static constexpr std::size_t WorkerThreads = 16;
    static constexpr std::size_t Backlog = 256;

    explicit ServiceServer(const ServiceOptions &options);
    ~ServiceServer();

    // Opens the data folder and the log and binds the port.
    bool bind(QString *error);
    int port() const { return m_port; }
    // Serves until stop(); false when the server could not run.
    bool run();
    // Safe from any thread.
    void stop();

    const DataFolder &dataFolder() const { return m_folder; }

private:
    void configure();

    ServiceOptions m_options;
    DataFolder m_folder;
    RequestLog m_log;
    StaticFileResponder m_files;
    ServiceContext m_context;
    AccountStore m_accounts;
    std::unique_ptr<httplib::Server> m_server;
    std::vector<std::unique_ptr<EndpointGroup>> m_groups;
    int m_port = -1;
};
