// The mock program with fault rules, and what the client program reports for each fault.
#include <gtest/gtest.h>
#include <httplib.h>

#include "child_process.h"
#include "mock_program.h"
#include "mock_test_support.h"

namespace {

using namespace mocktest;
using namespace std::chrono_literals;

const std::string mockPassword = "Mk4-faults-never-logged-2";
const std::string servicePath = "/BrelvoWebTier/services/DataQueryService";

// A mock with the given arguments, stopped (exit 0) at the end.
class FaultyMock : public MockProgram {
public:
    explicit FaultyMock(std::vector<std::string> arguments)
        : MockProgram(std::move(arguments), mockPassword) {}
    ~FaultyMock() { EXPECT_EQ(terminate(), 0) << log(); }
    FaultyMock(const FaultyMock&) = delete;
    FaultyMock& operator=(const FaultyMock&) = delete;

    httplib::Result post(const std::string& operation, const std::string& parameters) const {
        httplib::Client client("127.0.0.1", port());
        client.set_read_timeout(10, 0);
        return client.Post(servicePath.c_str(),
                           requestEnvelope(operation, parameters, &testUser, &mockPassword),
                           "text/xml; charset=utf-8");
    }
};

#ifdef DQ_CLIENT_PATH
ClientRun runClient(const FaultyMock& mock, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--endpoint", mock.endpoint()});
    return runClientProgram(mock, mockPassword, arguments);
}

struct ActionCase {
    const char* name;
    std::string rule;                     // for --fault; it acts once
    std::vector<std::string> clientCall;  // the client's arguments before --endpoint
    int exitCode;
    std::string reportPart;  // in what the client writes
    std::string logPart;     // in the mock's log line of the fault
    std::chrono::milliseconds atLeast{0};
};

const std::vector<std::string> callFirst = {"call", "first", "--query", "KTRVItemBrowser"};

std::vector<ActionCase> actionCases() {
    return {
        {"Delay", "{match: {operation: first, times: 1}, delay: 700ms}", callFirst, 0, "primaryKey",
         "fault delay 700ms on first query='KTRVItemBrowser' (rule 1)", 700ms},
        {"Status503",
         "{match: {operation: getRowCount, times: 1}, status: {code: 503, retry-after: 5}}",
         {"call", "getRowCount", "--query", "KTRVItemBrowser"},
         1,
         "503",
         "fault status 503 on getRowCount query='KTRVItemBrowser'"},
        {"Status401",
         "{match: {times: 1}, status: {code: 401}}",
         {"call", "test"},
         1,
         "401",
         "fault status 401 on test"},
        {"SoapFault",
         "{match: {operation: last, times: 1}, fault: {code: soapenv:Server, text: Browser "
         "expired}}",
         {"call", "last", "--query", "KTRVItemBrowser"},
         1,
         "Browser expired",
         "fault soap fault soapenv:Server on last query='KTRVItemBrowser' (rule 1)"},
        {"Unsuccessful",
         "{match: {operation: next, times: 1}, unsuccessful: Browser expired}",
         {"call", "next", "--query", "KTRVItemBrowser", "--ref", "5", "--fail-unsuccessful"},
         1,
         "Browser expired",
         "fault unsuccessful on next"},
        {"Close", "{match: {operation: first, times: 1}, close: true}", callFirst, 1,
         "Empty reply from server", "fault close on first"},
        {"Truncate", "{match: {operation: first, times: 1}, truncate: 200}", callFirst, 1,
         "transfer closed with", "fault truncate after 200 bytes on first"},
        {"Malformed",
         "{match: {operation: test, times: 1}, malformed: true}",
         {"call", "test"},
         1,
         "Error parsing",
         "fault malformed on test"},
    };
}

class FaultActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(FaultActions, TheClientReportsTheFaultAndTheMockServesTheNextRequest) {
    const ActionCase& c = GetParam();
    const FaultyMock mock({"--fault", c.rule});
    ASSERT_NE(mock.port(), 0) << mock.log();
    const ClientRun run = runClient(mock, c.clientCall);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    const std::string report = run.out + run.err;
    EXPECT_NE(report.find(c.reportPart), std::string::npos) << run.out << run.err;
    EXPECT_GE(run.took, c.atLeast);
    EXPECT_NE(mock.log().find(c.logPart), std::string::npos) << mock.log();
    // The rule acted its one time: the next request is answered as usual.
    const auto again = mock.post("test", "");
    ASSERT_TRUE(again) << "no answer after the fault";
    EXPECT_EQ(again->status, 200) << again->body;
}

INSTANTIATE_TEST_SUITE_P(Mock, FaultActions, ::testing::ValuesIn(actionCases()),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// Which of 24 test calls got the 503.
std::string statusPattern(const std::vector<std::string>& arguments) {
    const FaultyMock mock(arguments);
    EXPECT_NE(mock.port(), 0) << mock.log();
    std::string pattern;
    for (int i = 0; i < 24; ++i) {
        const auto answer = mock.post("test", "");
        pattern += !answer ? '?' : answer->status == 503 ? 'x' : answer->status == 200 ? '.' : '!';
    }
    return pattern;
}

TEST(FaultSeed, TheSameSeedGivesTheSameHits) {
    const std::vector<std::string> arguments = {
        "--fault", "{match: {probability: 0.5}, status: {code: 503}}", "--seed", "11"};
    const std::string first = statusPattern(arguments);
    EXPECT_EQ(statusPattern(arguments), first);
    EXPECT_NE(first.find('x'), std::string::npos) << first;
    EXPECT_NE(first.find('.'), std::string::npos) << first;
    EXPECT_EQ(first.find_first_not_of("x."), std::string::npos) << first;
}

TEST(FaultSeed, TheLogNamesTheSeedInUse) {
    const FaultyMock mock({"--fault", "{match: {probability: 0.5}, close: true}"});
    EXPECT_NE(mock.log().find("faults on demand: 1 rules, --seed "), std::string::npos)
        << mock.log();
}

TEST(FaultRuleMistakes, StopTheMockWithExitCode2) {
    const TemporaryFolder folder;
    ChildProcess mock(DQ_MOCK_PATH, {"--port", "0", "--fault", "{close: maybe}"},
                      {"DATAQUERY_MOCK_PASSWORD=" + mockPassword}, folder.path() / "out",
                      folder.path() / "err");
    EXPECT_EQ(mock.wait(30s), 2);
    EXPECT_NE(readFile(folder.path() / "err")
                  .find("--fault '{close: maybe}' at column 9: close must be true or false"),
              std::string::npos)
        << readFile(folder.path() / "err");
}

}  // namespace
