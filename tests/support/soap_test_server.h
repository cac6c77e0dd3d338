// A DataQueryService stand-in on 127.0.0.1 (cpp-httplib) for ordinary exchanges: it
// records every request, answers each operation as scripted (or with a default peer
// capture), and serves a service description on GET.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "support/loopback_listener.h"

namespace testsupport {

struct Answer {
    int status = 200;
    std::string body;
};

// The status and body of a peer capture.
Answer fixtureAnswer(const std::string& fixture);
// A capture of the first operation rewritten as the answer of the test operation.
Answer asTestAnswer(Answer firstAnswer);

struct Request {
    std::string operation;  // the local name of the Body's operation element
    std::string body;
};

class SoapTestServer {
public:
    // Answers every operation with that peer capture unless told otherwise; with no
    // capture, an operation without an answer gets status 500 and an empty body. `port` 0:
    // a free one; a port in use is refused (std::runtime_error).
    explicit SoapTestServer(std::string fixture = "test.http", int port = 0);
    SoapTestServer(const SoapTestServer&) = delete;
    SoapTestServer& operator=(const SoapTestServer&) = delete;

    // The default answer from now on.
    void answerWith(std::string fixture);
    // The answer of one operation from now on.
    void answer(const std::string& operation, Answer answer);
    // The description served on GET, with the peer's address turned to this server.
    void serveWsdl(const std::string& text);

    int port() const { return listener_->port(); }
    std::string endpointUrl() const;
    std::vector<Request> requests() const;
    std::vector<std::string> postBodies() const;
    int getCount() const;

private:
    httplib::Server server_;
    mutable std::mutex mutex_;
    std::string fixture_;
    std::map<std::string, Answer> answers_;
    std::string wsdl_;
    std::vector<Request> requests_;
    int gets_ = 0;
    std::optional<LoopbackListener> listener_;  // last: it stops before the rest goes
};

// The fixture description with its endpoint address moved to 127.0.0.1:port.
std::string wsdlForPort(int port);

}  // namespace testsupport
