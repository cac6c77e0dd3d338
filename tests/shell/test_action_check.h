// A loopback DataQueryService stand-in: answers each operation with a canned response
// and records every request it receives.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace shelltest {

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

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Operations without an answer get status 500 and an empty body.
    void answer(const std::string& operation, Answer answer);
    std::string endpoint() const;
    std::vector<Request> requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
};

// The Security header block of a request envelope, empty when there is none.
std::string securityHeaderOf(const std::string& envelope);

// What is wrong with the requests of one run of the test action: `test` with firm and
// period 0, then `first` of KTRVItemBrowser with firm and period 1, maxCount 10 and
// reverse false, both carrying the same Security header with that user and password and
// no mustUnderstand. Empty when they are right.
std::string testActionRequestProblem(const std::vector<Request>& requests, const std::string& user,
                                     const std::string& password);

}  // namespace shelltest
