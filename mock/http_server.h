// The mock's HTTP side: POST of the service path goes to the service, GET of it with
// "?wsdl" answers the description, GET /metrics the counters; one log line per call goes to
// the log sink.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mock/answer_delivery.h"
#include "mock/fault_plan.h"
#include "mock/service.h"

namespace mock {

class HttpServer {
public:
    using LogSink = std::function<void(const std::string&)>;

    // With `faults`, requests the rules pick get a fault instead of (or after) the answer.
    HttpServer(MockService& service, LogSink log, FaultPlan* faults = nullptr,
               Framing framing = Framing::contentLength);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    // Binds the address and port (0: a free one) and answers the port; throws
    // std::runtime_error, also for a port another process listens on (never shared).
    int bind(const std::string& address, int port);
    // Serves until stop(); false when serving failed.
    bool run();
    // Safe from another thread; slow and stalled answers end at once.
    void stop();
    // "http://ADDR:PORT/BrelvoWebTier/services/DataQueryService" once bound.
    std::string endpointUrl() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mock
