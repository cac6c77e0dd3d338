/*
 * Answers POSTs from a table filled by the test and GETs with a stored description. Handlers run
 * on the HTTP library's threads while the test changes answers and reads the log, so both sides
 * take mutex_ for that state. A POST is matched to its operation, recorded, then answered.
 */
#include "support/soap_test_server.h"

#include <regex>
#include <stdexcept>

#include "dataquery/contract.h"
#include "support/fixtures.h"

namespace testsupport {

namespace {
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // does not loop. `from` must not be empty.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The operation element is the one that declares the service namespace.
std::string operationOf(const std::string& envelope) {
    // The \1 demands that the element declare its own prefix, which tells it from other elements.
    // A prefix ns1 on both the element and the declaration matches; the second group is then the
    // operation's name. Static, so the pattern is compiled once.
    static const std::regex element(
        R"(<([A-Za-z0-9]+):(\w+) xmlns:\1="http://dataquery\.webtier\.brelvo\.com")");
    std::smatch match;
    return std::regex_search(envelope, match, element) ? match[2].str() : std::string();
}
}  // namespace

Answer fixtureAnswer(const std::string& fixture) {
    return {fixtureStatus(fixture), fixtureBody(fixture)};
}

Answer asTestAnswer(Answer firstAnswer) {
    firstAnswer.body = replaceAll(firstAnswer.body, "firstResponse", "testResponse");
    firstAnswer.body = replaceAll(firstAnswer.body, "firstReturn", "testReturn");
    return firstAnswer;
}

SoapTestServer::SoapTestServer(std::string fixture, int port) : fixture_(std::move(fixture)) {
    const std::string path(dataquery::servicePath);
    server_.Post(path, [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const std::string operation = operationOf(request.body);
        requests_.push_back({operation, request.body});
        // An answer set for the operation wins, then the default capture, then status 500. The
        // capture is looked up at each request, so answerWith() takes effect from the next one on.
        const auto scripted = answers_.find(operation);
        const Answer answer = scripted != answers_.end() ? scripted->second
                              : fixture_.empty()         ? Answer{500, {}}
                                                         : fixtureAnswer(fixture_);
        response.status = answer.status;
        response.set_content(answer.body, "text/xml; charset=utf-8");
    });
    server_.Get(path, [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // Counted before the check below, so a GET answered with 404 counts too.
        ++gets_;
        if (wsdl_.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(wsdl_, "text/xml; charset=utf-8");
    });
    // The library closes a connection after this many requests; the high limit leaves that to the
    // client.
    server_.set_keep_alive_max_count(1000000);
    // Head and body go out in separate writes; without this Nagle holds the body back.
    server_.set_tcp_nodelay(true);
    // Comes last, once the routes and options are in place.
    listener_.emplace(server_, port);
}

void SoapTestServer::answerWith(std::string fixture) {
    std::lock_guard lock(mutex_);
    fixture_ = std::move(fixture);
}

void SoapTestServer::answer(const std::string& operation, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[operation] = std::move(answer);
}

void SoapTestServer::serveWsdl(const std::string& text) {
    std::lock_guard lock(mutex_);
    wsdl_ = text;
}

std::string SoapTestServer::endpointUrl() const {
    return "http://127.0.0.1:" + std::to_string(listener_->port()) +
           std::string(dataquery::servicePath);
}

std::vector<Request> SoapTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> SoapTestServer::postBodies() const {
    std::vector<std::string> bodies;
    // requests() takes the lock itself; locking here as well would lock a non-recursive mutex
    // twice.
    for (const Request& request : requests()) bodies.push_back(request.body);
    return bodies;
}

int SoapTestServer::getCount() const {
    std::lock_guard lock(mutex_);
    return gets_;
}

std::string wsdlForPort(int port) {
    std::string text = readFixture("DataQueryService.wsdl");
    const std::string peer = "http://127.0.0.1:9080/";
    const auto at = text.find(peer);
    // Without this check a changed fixture would go unnoticed and clients would be sent to the
    // wrong port.
    if (at == std::string::npos) throw std::runtime_error("fixture description has no address");
    return text.replace(at, peer.size(), "http://127.0.0.1:" + std::to_string(port) + "/");
}

}  // namespace testsupport
