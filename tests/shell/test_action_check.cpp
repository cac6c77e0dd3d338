#include "test_server.h"

#include <httplib.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <utility>

#include "support/fixtures.h"

namespace shelltest {

namespace {
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string operationOf(const std::string& envelope) {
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
        requests_.push_back({operation, request.body});
        const auto found = answers_.find(operation);
        const Answer answer = found != answers_.end() ? found->second : Answer{500, {}};
        response.status = answer.status;
        response.set_content(answer.body, "text/xml; charset=utf-8");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TestServer::~TestServer() {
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

std::string testActionRequestProblem(const std::vector<Request>& requests, const std::string& user,
                                     const std::string& password) {
    if (requests.size() != 2) return std::to_string(requests.size()) + " requests instead of 2";
    if (requests[0].operation != "test" || requests[1].operation != "first") {
        return "operations " + requests[0].operation + ", " + requests[1].operation;
    }
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, R"(<firm xsi:type="xsd:int">0</firm>)"},
        {0, R"(<period xsi:type="xsd:int">0</period>)"},
        {1, R"(<firm xsi:type="xsd:int">1</firm>)"},
        {1, R"(<period xsi:type="xsd:int">1</period>)"},
        {1, R"(<queryName xsi:type="xsd:string">KTRVItemBrowser</queryName>)"},
        {1, R"(<maxCount xsi:type="xsd:int">10</maxCount>)"},
        {1, R"(<reverse xsi:type="xsd:boolean">false</reverse>)"},
    };
    for (const auto& [index, part] : expected) {
        if (requests[index].body.find(part) == std::string::npos) {
            return "request " + std::to_string(index) + " lacks " + part;
        }
    }
    const std::string header = securityHeaderOf(requests[0].body);
    if (header.find(">" + user + "</NS1:Username>") == std::string::npos) return "user name";
    if (header.find("#PasswordText\">" + password + "</NS1:Password>") == std::string::npos) {
        return "password element";
    }
    if (header.find("mustUnderstand") != std::string::npos) return "mustUnderstand is set";
    if (securityHeaderOf(requests[1].body) != header) return "the two Security headers differ";
    return {};
}

}  // namespace shelltest
