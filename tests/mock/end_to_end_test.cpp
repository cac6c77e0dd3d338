// The mock program and the client program as separate processes on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <pugixml.hpp>
#include <thread>

#include "child_process.h"
#include "mock/service.h"
#include "mock_program.h"
#include "mock_test_support.h"

namespace {

using namespace mocktest;
using namespace std::chrono_literals;

const std::string mockPassword = "Mk4-e2e-never-logged-9";
const std::string path = "/BrelvoWebTier/services/DataQueryService";

// A mock on an ephemeral port with its own data folder; the log is read at the end.
class RunningMock : public ::testing::Test {
protected:
    void SetUp() override {
        registerTypes();
        mock_.emplace(mockArguments(), mockPassword);
        ASSERT_NE(mock_->port(), 0) << "the mock did not start: " << mock_->log();
        endpoint_ = mock_->endpoint();
        port_ = mock_->port();
    }

    void TearDown() override {
        EXPECT_EQ(mock_->terminate(), 0);
        const std::string log = mock_->log();
        EXPECT_EQ(log.find(mockPassword), std::string::npos) << "the mock logged the password";
        EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    }

    std::string log() const { return mock_->log(); }
    // The mock's arguments after "--port 0".
    virtual std::vector<std::string> mockArguments() const { return {}; }

    ClientRun runClient(const std::string& password, std::vector<std::string> arguments = {}) {
        if (arguments.empty()) arguments = {"--check", "--endpoint", endpoint_};
        return runClientProgram(*mock_, password, arguments);
    }

    httplib::Result post(const std::string& body) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(10, 0);
        return client.Post(path.c_str(), body, "text/xml; charset=utf-8");
    }

    std::optional<MockProgram> mock_;
    std::string endpoint_;
    int port_ = 0;
};

#ifdef DQ_CLIENT_PATH
TEST_F(RunningMock, CheckModeEndsWithBothDoneLines) {
    const ClientRun run = runClient(mockPassword);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Done for test method.\nDone for first method.\n");
    const std::string text = log();
    EXPECT_NE(text.find("test rows=2 ok"), std::string::npos) << text;
    EXPECT_NE(text.find("first query='KTRVItemBrowser' rows=10 ok"), std::string::npos) << text;
}

// Only the description is named: the endpoint and the actions come from it.
TEST_F(RunningMock, CheckModeWorksFromTheServiceDescription) {
    const ClientRun run = runClient(
        mockPassword,
        {"--check", "--endpoint", "http://127.0.0.1:1/nowhere", "--wsdl", endpoint_ + "?wsdl"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Done for test method.\nDone for first method.\n");
    EXPECT_NE(log().find("wsdl served"), std::string::npos);
}

// A mock that takes the password only as a digest.
class RunningDigestMock : public RunningMock {
protected:
    std::vector<std::string> mockArguments() const override {
        return {"--password-type", "digest"};
    }
};

// Two requests, each with its own Nonce and Created (the second would be a replay else).
TEST_F(RunningDigestMock, TheClientsDigestIsAcceptedAndAPlainPasswordIsNot) {
    const ClientRun run = runClient(
        mockPassword,
        {"--check", "--endpoint", endpoint_, "--password-type", "digest", "--timestamp", "300"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Done for test method.\nDone for first method.\n");
    const ClientRun plain = runClient(mockPassword);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_NE(plain.err.find(mock::unsupportedTokenFaultText), std::string::npos) << plain.err;
    EXPECT_NE(log().find("UnsupportedSecurityToken"), std::string::npos);
}

TEST_F(RunningMock, AWrongPasswordGivesTheFaultText) {
    const ClientRun run = runClient("not-" + mockPassword);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(mock::authenticationFaultText), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(log().find("FailedAuthentication"), std::string::npos);
}
#endif

TEST_F(RunningMock, BadRequestsGetFaultsAndTheMockKeepsServing) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"<Envelope><unclosed>", "soapenv:Client"},
        {requestEnvelope("test", "", nullptr, nullptr), "wsse:InvalidSecurity"},
    };
    for (const auto& [body, code] : bad) {
        const auto answer = post(body);
        ASSERT_TRUE(answer) << "no answer";
        EXPECT_EQ(answer->status, 500);
        EXPECT_EQ(decodeFault(answer->body).first, code) << answer->body;
    }
    const auto answer = post(requestEnvelope(
        "first", stringParameter("queryName", "KTRVItemBrowser") + intParameter("maxCount", 3),
        &testUser, &mockPassword));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(primaryKeys(*decodeResult(answer->body)), (std::vector<std::int32_t>{1, 2, 3}));
    // One log line per call.
    const std::string text = log();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 3) << text;
}

// Connections that idle (kept alive, or opened ahead of a request) each hold a thread of
// the mock; more of them than it starts with must not keep another client waiting until
// they time out.
TEST_F(RunningMock, IdleConnectionsDoNotHoldUpAnotherClient) {
    std::vector<int> idle;
    for (int i = 0; i < 24; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    const auto answer = post(requestEnvelope("test", "", &testUser, &mockPassword));
    ASSERT_TRUE(answer) << "no answer";
    EXPECT_EQ(answer->status, 200);
    // Answered while every idle connection is still open, so not after they timed out.
    int stillOpen = 0;
    for (const int fd : idle) {
        char byte = 0;
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN) ++stillOpen;
        ::close(fd);
    }
    EXPECT_EQ(stillOpen, 24);
}

// Sharing the port would split the connections between two databases, so answers would
// change from call to call: the second mock refuses to start, the first serves on.
TEST_F(RunningMock, ASecondMockOnItsPortIsRefusedAndTheFirstKeepsServing) {
    const TemporaryFolder second;
    ChildProcess intruder(DQ_MOCK_PATH, {"--port", std::to_string(port_)},
                          {"DATAQUERY_MOCK_PASSWORD=other-" + mockPassword,
                           "XDG_DATA_HOME=" + (second.path() / "data").string()},
                          second.path() / "out", second.path() / "err");
    EXPECT_EQ(intruder.wait(20s), 1);
    const std::string err = readFile(second.path() / "err");
    EXPECT_NE(err.find("cannot start: cannot listen on 127.0.0.1 port " + std::to_string(port_) +
                       ": another process listens there (--port picks another)"),
              std::string::npos)
        << err;
    for (int call = 0; call < 8; ++call) {
        const auto answer = post(requestEnvelope("test", "", &testUser, &mockPassword));
        ASSERT_TRUE(answer) << "no answer";
        EXPECT_EQ(answer->status, 200) << answer->body;
    }
    // Every call reached the first: three lines at its start, then one per call.
    const std::string text = log();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 8) << text;
}

TEST_F(RunningMock, PublishesTheServiceDescriptionWithItsAddress) {
    httplib::Client client("127.0.0.1", port_);
    const auto answer = client.Get((path + "?wsdl").c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(answer->body.c_str()));
    const pugi::xml_node service =
        document.select_node("//*[local-name()='service'][@name='DataQueryServiceService']").node();
    ASSERT_TRUE(service);
    const pugi::xml_node port =
        service.find_child_by_attribute("wsdl:port", "name", "DataQueryService");
    ASSERT_TRUE(port);
    EXPECT_EQ(std::string(port.child("wsdlsoap:address").attribute("location").value()), endpoint_);
    EXPECT_TRUE(document.select_node("//*[local-name()='binding'][@style='rpc']"));
    EXPECT_EQ(document.select_nodes("//*[local-name()='body'][@use='encoded']").size(), 18u);
    EXPECT_EQ(
        document.select_nodes("/*/*[local-name()='portType']/*[local-name()='operation']").size(),
        9u);
}

TEST(MockProgram, RefusesToStartWithoutAPassword) {
    TemporaryFolder folder;
    ChildProcess mock(DQ_MOCK_PATH, {"--port", "0"},
                      {"DATAQUERY_MOCK_PASSWORD", "XDG_DATA_HOME=" + folder.path().string()},
                      folder.path() / "out", folder.path() / "err");
    EXPECT_EQ(mock.wait(10s), 2);
    const std::string err = readFile(folder.path() / "err");
    EXPECT_NE(err.find("--password-file FILE"), std::string::npos) << err;
    EXPECT_NE(err.find("DATAQUERY_MOCK_PASSWORD"), std::string::npos) << err;
}

}  // namespace
