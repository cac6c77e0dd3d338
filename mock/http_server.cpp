#include "mock/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "dataquery/contract.h"
#include "mock/connection_control.h"
#include "mock/fault_actions.h"
#include "mock/mock_metrics.h"
#include "mock/request_reader.h"
#include "mock/worker_pool.h"
#include "mock/wsdl_text.h"

namespace mock {

namespace {
constexpr const char* xmlContentType = "text/xml; charset=utf-8";

// Sized for a few dozen clients calling at once, each on a new connection per request or
// on one kept alive (the README states the capacity measured).
// cpp-httplib listens with a queue of 5: a burst of connections overflows it, the kernel
// drops the rest, and their clients wait a second before they try again.
constexpr int listenQueue = SOMAXCONN;
// An idle kept-alive connection holds its thread. Threads for a few dozen connections are
// there from the start, since a burst of new clients would otherwise wait while their
// threads start; more start as connections need them, up to the cap; further connections
// wait for a free thread.
constexpr std::size_t initialThreads = 32;
constexpr std::size_t maxThreads = 128;
// How long a kept-alive connection may idle, and how many requests it may carry, before
// the mock closes it (cpp-httplib's defaults are 5 s and 5 requests).
constexpr time_t keepAliveSeconds = 5;
constexpr std::size_t keepAliveRequests = 1000;

// cpp-httplib, with the listening socket's queue made longer once it is bound.
class ListeningServer : public httplib::Server {
public:
    // Listening again on a listening socket only sets its queue length (Linux).
    bool lengthenListenQueue(int length) { return ::listen(svr_sock_, length) == 0; }
};

// cpp-httplib's default sets SO_REUSEPORT, with which a second mock binds the port a first
// one listens on and the kernel splits the connections between them (two databases, answers
// that change from call to call). SO_REUSEADDR alone lets a restarted mock take its port
// back from connections still closing, and refuses a port another socket listens on.
void reuseAddressOnly(socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}
}  // namespace

struct HttpServer::Impl {
    MockService& service;
    LogSink log;
    FaultPlan* faults = nullptr;
    Framing framing;
    ListeningServer server;
    std::string address;
    int port = 0;
    std::atomic<bool> stopping = false;
    MockMetrics metrics;
    // A pause fault stops the whole service until then.
    std::mutex pauseMutex;
    std::chrono::steady_clock::time_point pausedUntil{};

    Impl(MockService& s, LogSink sink, FaultPlan* f, Framing how)
        : service(s), log(std::move(sink)), faults(f), framing(how) {}

    DeliveryContext context(const httplib::Request& request) const {
        return {request.local_port, request.remote_port, framing, &stopping};
    }
    void serve(const httplib::Request& request, httplib::Response& response);
    // Answers the request when a fault rule picks it: true when the response is the
    // fault's (or none goes out), false when the service answers as usual (after a delay
    // or a pause).
    bool injectFault(const httplib::Request& request, httplib::Response& response);
    void pauseFor(Milliseconds length);
    void waitWhilePaused();
};

void HttpServer::Impl::serve(const httplib::Request& request, httplib::Response& response) {
    waitWhilePaused();
    if (faults != nullptr && !faults->empty() && injectFault(request, response)) return;
    Answer answer = service.handle(request.body);
    metrics.countRequest(answer.operation);
    log(answer.logLine);
    FaultAnswer usual;
    usual.status = answer.status;
    usual.body = std::move(answer.body);
    deliver(std::move(usual), response, context(request));
}

void HttpServer::Impl::pauseFor(Milliseconds length) {
    const std::lock_guard lock(pauseMutex);
    pausedUntil = std::max(pausedUntil, std::chrono::steady_clock::now() + length);
}

void HttpServer::Impl::waitWhilePaused() {
    for (;;) {
        std::chrono::steady_clock::time_point until;
        {
            const std::lock_guard lock(pauseMutex);
            until = pausedUntil;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        // A longer pause may have begun meanwhile: look again when this one ends.
        if (!sleepUnlessStopping(std::chrono::ceil<Milliseconds>(until - now), stopping)) return;
    }
}

bool HttpServer::Impl::injectFault(const httplib::Request& request, httplib::Response& response) {
    const RequestFacts facts = readRequestFacts(request.body);
    const std::optional<FaultPlan::Chosen> chosen = faults->choose(facts);
    if (!chosen) return false;
    const FaultAction& action = chosen->action;
    const std::string hit = describeRequest(facts);
    const std::string rule = " (rule " + std::to_string(chosen->rule) + ")";
    if (std::holds_alternative<DelayFault>(action)) {
        log("fault delay " + std::to_string(chosen->delay.count()) + "ms on " + hit + rule);
        sleepUnlessStopping(chosen->delay, stopping);
        return false;
    }
    log("fault " + describeFault(action) + " on " + hit + rule);
    if (const auto* pause = std::get_if<PauseFault>(&action)) {
        pauseFor(pause->length);
        waitWhilePaused();
        return false;
    }
    metrics.countRequest(facts.operation);
    const auto* reset = std::get_if<ResetFault>(&action);
    if (std::holds_alternative<CloseFault>(action) ||
        (reset != nullptr && reset->when == ResetFault::When::beforeHead)) {
        const int socket = findConnection(request.local_port, request.remote_port);
        if (!(reset != nullptr ? resetConnection(socket) : shutConnection(socket))) {
            log("fault " + describeFault(action) + " found no connection to end");
        }
        // What cpp-httplib writes now goes nowhere.
        response.status = 500;
        return true;
    }
    deliver(faultAnswer(action, facts,
                        needsServedAnswer(action) ? service.handle(request.body) : Answer{}),
            response, context(request));
    return true;
}

HttpServer::HttpServer(MockService& service, LogSink log, FaultPlan* faults, Framing framing)
    : impl_(std::make_unique<Impl>(service, std::move(log), faults, framing)) {
    Impl& impl = *impl_;
    // A larger body is refused by the server (413) before it reaches the service.
    impl.server.set_payload_max_length(maxRequestBytes);
    impl.server.set_read_timeout(10, 0);
    impl.server.set_write_timeout(10, 0);
    impl.server.set_keep_alive_timeout(keepAliveSeconds);
    impl.server.set_keep_alive_max_count(keepAliveRequests);
    // An answer leaves in more than one write; with Nagle's algorithm the second waits for
    // the client's delayed acknowledgement (40 ms) on a kept-alive connection.
    impl.server.set_tcp_nodelay(true);
    impl.server.set_socket_options(reuseAddressOnly);
    impl.server.new_task_queue = [] { return new WorkerPool(initialThreads, maxThreads); };
    const std::string path(dataquery::servicePath);
    impl.server.Post(path, [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.serve(request, response);
    });
    impl.server.Get("/metrics", [&impl](const httplib::Request&, httplib::Response& response) {
        response.set_content(impl.metrics.text(impl.faults), "text/plain; version=0.0.4");
    });
    impl.server.Get(path, [this, &impl](const httplib::Request& request,
                                        httplib::Response& response) {
        if (request.has_param("wsdl") || request.target.ends_with("?wsdl")) {
            response.set_content(wsdlText(endpointUrl()), xmlContentType);
            impl.log("wsdl served");
        } else {
            response.set_content(
                "DataQueryService mock: POST SOAP requests here; GET ?wsdl for the description.\n",
                "text/plain");
        }
    });
    impl.server.set_exception_handler(
        [&impl](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
            response.status = 500;
            response.set_content("internal error\n", "text/plain");
            impl.log("internal error while answering a request");
        });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& address, int port) {
    impl_->address = address;
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port(address);
        if (impl_->port < 0) throw std::runtime_error("cannot listen on " + address);
    } else {
        errno = 0;
        if (!impl_->server.bind_to_port(address, port)) {
            const std::string where = address + " port " + std::to_string(port);
            if (errno == EADDRINUSE) {
                throw std::runtime_error("cannot listen on " + where +
                                         ": another process listens there (--port picks another)");
            }
            throw std::runtime_error("cannot listen on " + where +
                                     " (in use, or not an address here)");
        }
        impl_->port = port;
    }
    if (!impl_->server.lengthenListenQueue(listenQueue)) {
        throw std::runtime_error("cannot lengthen the listen queue on " + address);
    }
    return impl_->port;
}

bool HttpServer::run() {
    return impl_->server.listen_after_bind();
}

void HttpServer::stop() {
    impl_->stopping = true;
    impl_->server.stop();
}

std::string HttpServer::endpointUrl() const {
    const std::string host =
        impl_->address.find(':') != std::string::npos ? "[" + impl_->address + "]" : impl_->address;
    return "http://" + host + ":" + std::to_string(impl_->port) +
           std::string(dataquery::servicePath);
}

}  // namespace mock
