// Sequential GET requests through CWebService against a plain C client that
// opens a new connection per request, both to one loopback server, in one
// run:
//
//   build/bin/bench_webservice
//   taskset -c 0 build/bin/bench_webservice     # client and server on one core
//
// The server answers every connection with a small fixed response and
// closes it, so each request pays for its own connection, as the socket
// client's do.

#include "plain_http_client.h"

#include "network/CWebService.h"
#include "network/WebRequestHeaders.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray Response = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");

void answerRequests(int listening)
{
    char buffer[4096];
    for (;;) {
        const int fd = ::accept(listening, nullptr, nullptr);
        if (fd < 0)
            return;
        QByteArray request;
        ssize_t n = 0;
        while (!request.contains("\r\n\r\n") && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            request.append(buffer, int(n));
        ::send(fd, Response.constData(), size_t(Response.size()), MSG_NOSIGNAL);
        ::close(fd);
    }
}

quint16 startServer()
{
    static quint16 port = [] {
        const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listening, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(listening, 128) != 0
            || ::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return quint16(0);
        std::thread(answerRequests, listening).detach();
        return ntohs(address.sin_port);
    }();
    return port;
}

void BM_CWebServiceGet(benchmark::State &state)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/item").arg(startServer());
    for (auto _ : state) {
        CWebService service;
        service.SetUrl(url);
        service.SetRequestType(CWebService::RequestGet);
        service.AddParam(QStringLiteral("id"), QStringLiteral("42"));
        if (!service.SendRequest() || !service.WaitResponse()) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(service.GetResponseText());
    }
}
BENCHMARK(BM_CWebServiceGet)->UseRealTime();

void BM_PlainCClientGet(benchmark::State &state)
{
    const quint16 port = startServer();
    // The very bytes the socket client sends.
    const QByteArray request = WebRequestHeaders::get(QStringLiteral("/api/item"), QStringLiteral("?id=42"),
                                                      QStringLiteral("127.0.0.1"), port)
                                   .toLatin1();
    char buffer[4096];
    for (auto _ : state) {
        if (plain_http_request(port, request.constData(), size_t(request.size()), buffer, sizeof buffer) <= 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
}
BENCHMARK(BM_PlainCClientGet)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
