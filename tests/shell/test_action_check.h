// What the shell tests check of the service test action's requests, and the loopback
// service they send them to.
#pragma once

#include <string>
#include <vector>

#include "support/soap_test_server.h"

namespace shelltest {

using testsupport::Answer;
using testsupport::asTestAnswer;
using testsupport::fixtureAnswer;
using testsupport::Request;

// A loopback service that answers only what it is told to: every other operation gets
// status 500 and an empty body.
class TestServer : public testsupport::SoapTestServer {
public:
    TestServer() : SoapTestServer("") {}
    std::string endpoint() const { return endpointUrl(); }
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
