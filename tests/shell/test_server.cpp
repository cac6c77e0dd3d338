/*
 * Runs an HTTP server on a loopback port in a thread of its own and answers each POST by the
 * operation named in its envelope. Tests set answers and read the recorded requests from their own
 * thread while the handler uses both, so one mutex guards them. The constructor returns once the
 * server runs or its wait is used up.
 */
#include "test_server.h"

#include <httplib.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "support/fixtures.h"

namespace shelltest {

namespace {
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` can't loop
    // forever.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string operationOf(const std::string& envelope) {
    // The `\1` requires the element to declare its own prefix for this namespace, which tells the
    // operation from the elements around it. No match gives an empty name.
    static const std::regex element(
        R"(<([A-Za-z0-9]+):(\w+) xmlns:\1="http://dataquery\.webtier\.brelvo\.com")");
    std::smatch match;
    return std::regex_search(envelope, match, element) ? match[2].str() : std::string();
}
}  // namespace

Answer fixtureAnswer(const std::string& fixture) {
    return {testsupport::fixtureStatus(fixture), testsupport::fixtureBody(fixture)};
}

Answer asTestAnswer(Answer firstAnswer) {
    firstAnswer.body = replaceAll(firstAnswer.body, "firstResponse", "testResponse");
    firstAnswer.body = replaceAll(firstAnswer.body, "firstReturn", "testReturn");
    return firstAnswer;
}

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const std::string operation = operationOf(request.body);
        // Recorded before the answer is looked up, so requests for unknown operations, answered
        // with 500, are kept too.
        requests_.push_back({operation, request.body});
        const auto found = answers_.find(operation);
        const Answer answer = found != answers_.end() ? found->second : Answer{500, {}};
        response.status = answer.status;
        response.set_content(answer.body, "text/xml; charset=utf-8");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits at most 500 times 10 ms, about 5 seconds, for the listening thread to come up.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TestServer::~TestServer() {
    // Stopping makes listen_after_bind return; without it the join would never end.
    server_->stop();
    thread_.join();
}

void TestServer::answer(const std::string& operation, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[operation] = std::move(answer);
}

std::string TestServer::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/BrelvoWebTier/services/DataQueryService";
}

std::vector<Request> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string securityHeaderOf(const std::string& envelope) {
    const auto begin = envelope.find("<SOAP-ENV:Header");
    const auto end = envelope.find("</SOAP-ENV:Header>");
    if (begin == std::string::npos || end == std::string::npos) return {};
    return envelope.substr(begin, end - begin);
}

}  // namespace shelltest
