// The mock program with fault rules, and what the client program reports for each fault.
#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "mock_program.h"
#include "mock_test_support.h"

namespace {

using namespace mocktest;
using namespace std::chrono_literals;

// Runs the mock as a separate program with fault rules and looks at it from outside, through its
// answers, its log, its metrics page and its exit code. Where the build provides the client
// program, each case also runs that client against one fault and compares its exit code, its
// report and its time with the mock's log line. The remaining tests post requests directly to
// check the seed, the reloading of rules on SIGHUP and the counters. Each test starts its own
// mock, so no counter or random draw carries over from another test.
const std::string mockPassword = "Mk4-faults-never-logged-2";
const std::string servicePath = "/BrelvoWebTier/services/DataQueryService";

// A mock with the given arguments, stopped (exit 0) at the end.
class FaultyMock : public MockProgram {
public:
    explicit FaultyMock(std::vector<std::string> arguments)
        : MockProgram(std::move(arguments), mockPassword) {}
    // The exit code is checked here, so each test that uses this class also proves that its mock
    // ended normally, and the log is shown if it did not.
    ~FaultyMock() { EXPECT_EQ(terminate(), 0) << log(); }
    FaultyMock(const FaultyMock&) = delete;
    FaultyMock& operator=(const FaultyMock&) = delete;

    // Makes a new client for each call, so a connection that a fault has broken is not used for
    // the next request. The result is empty when no HTTP answer came, for instance after a close
    // without a head.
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
    // The arguments are taken by value, so adding the endpoint leaves the case's own list and the
    // shared callFirst unchanged.
    arguments.insert(arguments.end(), {"--endpoint", mock.endpoint()});
    return runClientProgram(mock, mockPassword, arguments);
}

struct ActionCase {
    const char* name;
    std::string rule;                     // for --fault; it acts once
    std::vector<std::string> clientCall;  // the client's arguments before --endpoint
    // 0 where the fault only slows or enlarges the answer and the client still reads it, 1 where
    // the client must report a failure.
    int exitCode;
    std::string reportPart;  // in what the client writes
    std::string logPart;     // in the mock's log line of the fault
    // Zero, the default, leaves the time unchecked. It is set for the cases whose fault holds the
    // answer back.
    std::chrono::milliseconds atLeast{0};
};

const std::vector<std::string> callFirst = {"call", "first", "--query", "KTRVItemBrowser"};

// Some cases need a client option to make the fault count as an error. The stall ends only because
// --max-time gives up after 2 s, the 3000000 extra bytes fail against a limit of 1000000, and an
// unsuccessful answer gives exit code 1 with --fail-unsuccessful. The drip's lower bound of 500ms
// at 4000 bytes a second corresponds to about 2000 bytes of body.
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
        {"Drip",
         "{match: {operation: test, times: 1}, drip: 4000}",
         {"call", "test"},
         0,
         "primaryKey",
         "fault drip 4000 bytes/s on test",
         500ms},
        {"StallUntilTheClientGivesUp",
         "{match: {operation: test, times: 1}, stall: true}",
         {"call", "test", "--max-time", "2"},
         1,
         "Call took longer than maxTime (2 s)",
         "fault stall half-way on test",
         2s},
        {"Pause",
         "{match: {operation: test, times: 1}, pause: 1s}",
         {"call", "test"},
         0,
         "primaryKey",
         "fault pause 1000ms on test",
         1s},
        {"ResetBeforeHead",
         "{match: {operation: test, times: 1}, reset: before-head}",
         {"call", "test"},
         1,
         "Connection reset by peer",
         "fault reset before the head on test"},
        {"ResetAfterHead",
         "{match: {operation: test, times: 1}, reset: after-head}",
         {"call", "test"},
         1,
         "Connection reset by peer",
         "fault reset after the head on test"},
        {"ResetMidBody", "{match: {operation: first, times: 1}, reset: mid-body}", callFirst, 1,
         "Connection reset by peer", "fault reset mid-body on first"},
        {"ContentType",
         "{match: {operation: test, times: 1}, content-type: text/html}",
         {"call", "test"},
         1,
         "invalid Content-Type setting: text/html",
         "fault content-type text/html on test"},
        {"BodyShorterThanItsLength", "{match: {operation: first, times: 1}, length: short}",
         callFirst, 1, "transfer closed with 100 bytes remaining to read",
         "fault length: body shorter than announced on first"},
        {"BodyLongerThanItsLength", "{match: {operation: first, times: 1}, length: long}",
         callFirst, 1, "Error parsing", "fault length: body longer than announced on first"},
        {"TruncateInRow", "{match: {operation: first, times: 1}, truncate: in-row}", callFirst, 1,
         "transfer closed with", "fault truncate in a row on first"},
        // A reference that points nowhere reads as a record with its defaults, as the peer's
        // own clients read it: an unsuccessful result without rows.
        {"DanglingIds",
         "{match: {operation: first, times: 1}, dangling-ids: true}",
         {"call", "first", "--query", "KTRVItemBrowser", "--fail-unsuccessful"},
         1,
         "successful: false",
         "fault dangling ids on first"},
        {"HugeRows", "{match: {operation: first, times: 1}, huge: {rows: 5000}}", callFirst, 0,
         "row 5000 of a huge answer", "fault huge 5000 rows on first"},
        {"HugeBytesOverTheClientsLimit",
         "{match: {operation: test, times: 1}, huge: {bytes: 3000000}}",
         {"call", "test", "--max-response-size", "1000000"},
         1,
         "1000000",
         "fault huge 3000000 bytes on test"},
        {"SoapFaultWithDetail",
         "{match: {operation: test, times: 1}, fault: {code: soapenv:Client, text: Bad call, "
         "detail: the browser KTRV is closed}}",
         {"call", "test"},
         1,
         "Detail: <detail>the browser KTRV is closed</detail>",
         "fault soap fault soapenv:Client on test"},
    };
}

void PrintTo(const ActionCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultActions : public ::testing::TestWithParam<ActionCase> {};

// One fault is seen from both sides: the client has to name what went wrong, and the mock has to
// log which fault it put on which operation.
TEST_P(FaultActions, TheClientReportsTheFaultAndTheMockServesTheNextRequest) {
    const ActionCase& c = GetParam();
    const FaultyMock mock({"--fault", c.rule});
    ASSERT_NE(mock.port(), 0) << mock.log();
    const ClientRun run = runClient(mock, c.clientCall);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    // Results and errors are joined, so a case need not say which of the two streams its text
    // appears on.
    const std::string report = run.out + run.err;
    EXPECT_NE(report.find(c.reportPart), std::string::npos) << run.out << run.err;
    // Only a lower limit, since a busy machine may take longer without anything being wrong.
    EXPECT_GE(run.took, c.atLeast);
    EXPECT_NE(mock.log().find(c.logPart), std::string::npos) << mock.log();
    // The rule acted its one time: the next request is answered as usual.
    const auto again = mock.post("test", "");
    // For rules without an operation, or with operation test, this shows that times: 1 is used up.
    // For rules on other operations the request would not match anyway, and the check shows that
    // the mock still serves.
    ASSERT_TRUE(again) << "no answer after the fault";
    EXPECT_EQ(again->status, 200) << again->body;
}

INSTANTIATE_TEST_SUITE_P(Mock, FaultActions, ::testing::ValuesIn(actionCases()),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// Which of 24 test calls got the 503.
std::string statusPattern(const std::vector<std::string>& arguments) {
    // A new mock for each pattern, so its draws start from the seed again. Reusing one would
    // continue the sequence and give a different pattern.
    const FaultyMock mock(arguments);
    EXPECT_NE(mock.port(), 0) << mock.log();
    std::string pattern;
    for (int i = 0; i < 24; ++i) {
        const auto answer = mock.post("test", "");
        // A question mark is a request without an answer and an exclamation mark a status other
        // than 200 or 503. Both are kept in the pattern, so the caller can tell them from a plain
        // miss.
        pattern += !answer ? '?' : answer->status == 503 ? 'x' : answer->status == 200 ? '.' : '!';
    }
    return pattern;
}

TEST(FaultSeed, TheSameSeedGivesTheSameHits) {
    const std::vector<std::string> arguments = {
        "--fault", "{match: {probability: 0.5}, status: {code: 503}}", "--seed", "11"};
    const std::string first = statusPattern(arguments);
    // Two separate processes with the same seed must hit the same requests out of 24.
    EXPECT_EQ(statusPattern(arguments), first);
    EXPECT_NE(first.find('x'), std::string::npos) << first;
    EXPECT_NE(first.find('.'), std::string::npos) << first;
    // Rejects the two marks for unexpected outcomes. Equal patterns alone would also pass if both
    // mocks failed in the same way.
    EXPECT_EQ(first.find_first_not_of("x."), std::string::npos) << first;
}

TEST(FaultSeed, TheLogNamesTheSeedInUse) {
    // No --seed is given here, so the mock has to name the one it uses. The searched text stops
    // before the number, which the test cannot know.
    const FaultyMock mock({"--fault", "{match: {probability: 0.5}, close: true}"});
    EXPECT_NE(mock.log().find("faults on demand: 1 rules, --seed "), std::string::npos)
        << mock.log();
}

// Polls the mock's log until it holds `text`, a bounded time.
bool logShows(const MockProgram& mock, const std::string& text) {
    // At most 250 rounds with 20 ms between them, so about 5 seconds before giving up. The whole
    // log is searched each time, so a text that an earlier step already logged would match at
    // once. Callers wait for a text that is new at that point.
    for (int i = 0; i < 250; ++i) {
        if (mock.log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(FaultReload, SighupReadsTheFileAgainAndAFileWithAMistakeKeepsTheRulesInForce) {
    const TemporaryFolder folder;
    const std::string file = (folder.path() / "faults.yaml").string();
    // Opening the stream replaces the file's old content, and the end of the statement closes it,
    // so the mock finds a complete file.
    std::ofstream(file) << "faults:\n  - status: {code: 503}\n";
    FaultyMock mock({"--faults", file});
    ASSERT_NE(mock.port(), 0) << mock.log();
    EXPECT_EQ(mock.post("test", "")->status, 503);

    // The new file differs in its status and in its number of rules, so the answer and the log
    // line can each be told from the state before.
    std::ofstream(file) << "faults:\n  - status: {code: 502}\n  - close: true\n";
    mock.sendSignal(SIGHUP);
    // The signal is handled at some later moment in another process. Waiting for the log line
    // makes sure that the new rules are in force before the next request.
    ASSERT_TRUE(logShows(mock, "SIGHUP: fault rules read again: 2 rules")) << mock.log();
    // The close rule matches this request as well, but the status rule stands before it and acts.
    EXPECT_EQ(mock.post("test", "")->status, 502);

    // 99 lies outside the allowed 400 to 599, so the file is refused as a whole.
    std::ofstream(file) << "faults:\n  - status: {code: 99}\n";
    mock.sendSignal(SIGHUP);
    // The position is that of the value 99, at column 20 of the file's second line, in the same
    // form as in the messages at the start.
    ASSERT_TRUE(logShows(mock, "SIGHUP: the fault rules in force stay: " + file + ":2:20: "))
        << mock.log();
    // Still the 502 of the previous file: a refused file neither clears the rules nor brings back
    // the first ones.
    EXPECT_EQ(mock.post("test", "")->status, 502);
}

TEST(FaultMetrics, CountRequestsByOperationAndFaultsByRule) {
    FaultyMock mock({"--fault", "{match: {operation: test, every: 2}, status: {code: 503}}",
                     "--fault", "{match: {operation: first}, delay: 1ms}"});
    ASSERT_NE(mock.port(), 0) << mock.log();
    // With every: 2, the second and fourth of these five requests are hit. The rule therefore
    // shows 5 matches but only 2 faults.
    for (int i = 0; i < 5; ++i) (void)mock.post("test", "");
    (void)mock.post("bogus", "");
    httplib::Client client("127.0.0.1", mock.port());
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    // The content type of the Prometheus text format.
    EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4");
    // Operations and rules that have seen nothing are listed with 0 rather than left out. The
    // unknown operation bogus is counted as unreadable and adds nothing to the matches of rule 1.
    // The line break at the end belongs to each check: without it, a count of 5 would also be
    // found in 50.
    for (const char* line : {
             "dataquery_mock_requests_total{operation=\"test\"} 5\n",
             "dataquery_mock_requests_total{operation=\"first\"} 0\n",
             "dataquery_mock_requests_total{operation=\"unreadable\"} 1\n",
             "dataquery_mock_fault_rules 2\n",
             "dataquery_mock_fault_matches_total{rule=\"1\",action=\"status\"} 5\n",
             "dataquery_mock_faults_total{rule=\"1\",action=\"status\"} 2\n",
             "dataquery_mock_faults_total{rule=\"2\",action=\"delay\"} 0\n",
             "# TYPE dataquery_mock_faults_total counter\n",
         }) {
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
    }
}

TEST(FaultRuleMistakes, StopTheMockWithExitCode2) {
    const TemporaryFolder folder;
    // Started directly and not as a FaultyMock, because that class expects a running mock that
    // ends with exit code 0, while this one must stop by itself.
    ChildProcess mock(DQ_MOCK_PATH, {"--port", "0", "--fault", "{close: maybe}"},
                      {"DATAQUERY_MOCK_PASSWORD=" + mockPassword}, folder.path() / "out",
                      folder.path() / "err");
    // The wait is limited, so a mock that accepted the rule and kept running cannot hold up the
    // test for longer than 30 seconds.
    EXPECT_EQ(mock.wait(30s), 2);
    // Column 9 is the m of maybe: the brace is column 1, close takes 2 to 6, and the colon and the
    // space follow.
    EXPECT_NE(readFile(folder.path() / "err")
                  .find("--fault '{close: maybe}' at column 9: close must be true or false"),
              std::string::npos)
        << readFile(folder.path() / "err");
}

}  // namespace
