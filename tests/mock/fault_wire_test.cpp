// What each fault puts on the wire: the head, the body's bytes, how the connection ends and
// when, read from a plain socket so that nothing in between hides a reset or a wrong length.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <regex>

#include "mock_program.h"
#include "mock_test_support.h"

namespace {

using namespace mocktest;
using namespace std::chrono_literals;

// Starts the real mock program for each case and speaks HTTP to it over a plain socket, without a
// client library that could repair or hide a broken answer. Each mock gets two identical requests:
// the first meets the fault, if the case sets one, and the second is the usual answer to compare
// with. The case's check then looks at the head, the body's bytes, the way the connection ended
// and the time taken. The expected bytes come from the usual answer rather than from stored text,
// so the checks follow the mock when its answers change.
const std::string mockPassword = "Mk4-wire-never-logged-7";

struct WireExchange {
    std::string head;  // through the blank line; empty when none came
    std::string body;
    // Closed is an orderly end, reset is ECONNRESET, and silent means that nothing more came
    // within the quiet time. A receive error other than a reset also counts as silent.
    enum class End { closed, reset, silent };
    End end = End::silent;
    // Runs from before the connect to the end of reading, so a silent exchange includes the quiet
    // time spent waiting.
    std::chrono::milliseconds took{0};

    // Empty when the head has no such header, which is how a body framed by the close of the
    // connection shows. An empty result never equals a number, so the comparisons in the cases
    // also fail on a missing header.
    std::optional<std::size_t> contentLength() const {
        std::smatch match;
        // The line break in front keeps the pattern from matching inside another header's name.
        // Header names ignore case, hence icase.
        static const std::regex length(R"(\r\nContent-Length: (\d+)\r\n)", std::regex::icase);
        if (!std::regex_search(head, match, length)) return std::nullopt;
        return std::stoul(match[1]);
    }
};

// Sends a test request and reads until the connection ends or stays silent for `quiet`.
WireExchange exchange(int port, std::chrono::milliseconds quiet = 1500ms) {
    const std::string body = requestEnvelope("test", "", &testUser, &mockPassword);
    // Connection: close asks the mock to end the connection after its answer. The loop below reads
    // until that end, so a connection kept open would look like silence.
    const std::string request =
        "POST /BrelvoWebTier/services/DataQueryService HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    WireExchange result;
    const auto started = std::chrono::steady_clock::now();
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it, SIGPIPE
    // would end the whole test program. A partly sent request counts as a failure too.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        ::close(socket);
        // FAIL would return without a value, which a function with a result cannot do, so the
        // failure is recorded and an empty exchange is returned.
        ADD_FAILURE() << "cannot send the request";
        return result;
    }
    std::string received;
    for (;;) {
        pollfd ready{socket, POLLIN, 0};
        // The quiet time limits each single wait, not the whole exchange. A dripped body may take
        // longer in total as long as bytes keep coming, and a pause of 1s fits within the default
        // of 1500ms, while a stall runs into it.
        if (::poll(&ready, 1, static_cast<int>(quiet.count())) == 0) break;
        char buffer[65536];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Zero bytes from recv mean an orderly close. Otherwise errno is read at once, before
        // another call can change it.
        result.end = got == 0              ? WireExchange::End::closed
                     : errno == ECONNRESET ? WireExchange::End::reset
                                           : WireExchange::End::silent;
        break;
    }
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    ::close(socket);
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
        // The four bytes of the blank line stay with the head, so the last header also ends with
        // the line break that the searches expect.
        result.head = received.substr(0, headEnd + 4);
        result.body = received.substr(headEnd + 4);
    } else {
        // Without a complete head, whatever arrived is kept as body, so stray bytes still show in
        // the cases that expect nothing at all.
        result.body = received;
    }
    return result;
}

struct WireCase {
    const char* name;
    std::vector<std::string> arguments;  // the mock's; the rule acts on the first request only
    // The faulted exchange, and the usual one that follows it on the same mock.
    std::function<void(const WireExchange& faulted, const WireExchange& usual)> check;
};

using End = WireExchange::End;

std::vector<WireCase> wireCases() {
    // times: 1 uses the rule up on the first request, which makes the second exchange the usual
    // one.
    const auto once = [](const std::string& action) {
        return std::vector<std::string>{"--fault", "{match: {times: 1}, " + action + "}"};
    };
    // Works on its own copy of the arguments and adds the framing without a Content-Length, where
    // the end of the connection marks the end of the body.
    const auto closeFramed = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--framing", "close"});
        return arguments;
    };
    return {
        {"ResetBeforeHead", once("reset: before-head"),
         [](const WireExchange& faulted, const WireExchange&) {
             EXPECT_EQ(faulted.head + faulted.body, "");
             EXPECT_EQ(faulted.end, End::reset);
         }},
        {"ResetAfterHead", once("reset: after-head"),
         [](const WireExchange& faulted, const WireExchange&) {
             EXPECT_TRUE(faulted.head.starts_with("HTTP/1.1 200 OK\r\n")) << faulted.head;
             EXPECT_EQ(faulted.body, "");
             EXPECT_EQ(faulted.end, End::reset);
         }},
        {"ResetMidBody", once("reset: mid-body"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             // The half is rounded down: of 2001 bytes, 1000 arrive before the reset.
             EXPECT_EQ(faulted.body, usual.body.substr(0, usual.body.size() / 2));
             EXPECT_EQ(faulted.end, End::reset);
         }},
        {"Close", once("close: true"),
         [](const WireExchange& faulted, const WireExchange&) {
             EXPECT_EQ(faulted.head + faulted.body, "");
             EXPECT_EQ(faulted.end, End::closed);
         }},
        {"Stall", once("stall: 300"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.contentLength(), usual.body.size());
             EXPECT_EQ(faulted.body, usual.body.substr(0, 300));
             // The full length is announced and the connection stays open, which sets a stall
             // apart from a truncation, where the connection closes.
             EXPECT_EQ(faulted.end, End::silent);
         }},
        {"Drip", once("drip: 5000"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.body, usual.body);
             // A body of 2000 bytes at 5000 a second takes 400 ms. The test asks for nine tenths
             // of that, 360 ms, to leave room for the timing of the pieces.
             EXPECT_GE(faulted.took.count(),
                       static_cast<long>(usual.body.size() * 1000 / 5000 * 9 / 10));
             EXPECT_LT(usual.took, 500ms);
             EXPECT_EQ(faulted.end, End::closed);
         }},
        {"Pause", once("pause: 1s"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.body, usual.body);
             EXPECT_GE(faulted.took, 1s);
         }},
        {"LengthShort", once("length: short"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.body, usual.body);
             // A usual body of 2000 bytes is announced as 2100, so a client waits for 100 bytes
             // that the close then cuts off.
             EXPECT_EQ(faulted.contentLength(), usual.body.size() + 100);
             EXPECT_EQ(faulted.end, End::closed);
         }},
        {"LengthLong", once("length: long"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.body, usual.body);
             // This reader ignores the announced length and therefore sees the whole body. A
             // client that obeys it would stop half-way.
             EXPECT_EQ(faulted.contentLength(), usual.body.size() / 2);
         }},
        {"TruncateBytes", once("truncate: 200"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.body, usual.body.substr(0, 200));
             EXPECT_EQ(faulted.contentLength(), usual.body.size());
             EXPECT_EQ(faulted.end, End::closed);
         }},
        {"TruncateInRow", once("truncate: in-row"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             // The cut falls inside an attribute's name, so what arrived is not well-formed XML.
             // The next two checks place it after the start of a result row and show that nothing
             // before it was altered.
             EXPECT_TRUE(faulted.body.ends_with("<columns hr")) << faulted.body;
             EXPECT_NE(faulted.body.rfind(":DataQueryResultRow\""), std::string::npos);
             EXPECT_TRUE(usual.body.starts_with(faulted.body));
         }},
        {"HugeBytes", once("huge: {bytes: 3000000}"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             ASSERT_EQ(faulted.body.size(), usual.body.size() + 3000000);
             EXPECT_EQ(faulted.contentLength(), faulted.body.size());
             // 14 is the length of the tag itself, so the position is the first byte after it.
             const std::size_t at = usual.body.find("<soapenv:Body>") + 14;
             // The filler is one unbroken run of spaces straight after the tag: the first other
             // character comes exactly 3000000 bytes later.
             EXPECT_EQ(faulted.body.find_first_not_of(' ', at), at + 3000000);
         }},
        {"ContentType", once("content-type: text/html"),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_NE(faulted.head.find("\r\nContent-Type: text/html\r\n"), std::string::npos)
                 << faulted.head;
             EXPECT_EQ(faulted.body, usual.body);
         }},
        {"Status503", once("status: {code: 503, retry-after: 5}"),
         [](const WireExchange& faulted, const WireExchange&) {
             EXPECT_TRUE(faulted.head.starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
             EXPECT_NE(faulted.head.find("\r\nRetry-After: 5\r\n"), std::string::npos);
             EXPECT_NE(faulted.body.find("<h1>503 Service Unavailable</h1>"), std::string::npos);
         }},
        {"CloseFramedAsUsual", closeFramed({}),
         [](const WireExchange& faulted, const WireExchange& usual) {
             // No rule is set in this case, so both exchanges are usual ones and must agree.
             EXPECT_EQ(faulted.contentLength(), std::nullopt) << faulted.head;
             EXPECT_TRUE(faulted.body.ends_with("</soapenv:Envelope>")) << faulted.body;
             EXPECT_EQ(faulted.body, usual.body);
             EXPECT_EQ(faulted.end, End::closed);
             // Below the quiet time of 1500ms, so the end was a real close and not the reader
             // giving up.
             EXPECT_LT(faulted.took, 1s);
         }},
        {"CloseFramedTruncate", closeFramed(once("truncate: 200")),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.contentLength(), std::nullopt) << faulted.head;
             EXPECT_EQ(faulted.body, usual.body.substr(0, 200));
             // With this framing a truncated body ends just like a whole one. Neither the length
             // nor the close gives it away, only the missing end of the XML.
             EXPECT_EQ(faulted.end, End::closed);
         }},
        {"CloseFramedResetMidBody", closeFramed(once("reset: mid-body")),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.contentLength(), std::nullopt) << faulted.head;
             EXPECT_EQ(faulted.body, usual.body.substr(0, usual.body.size() / 2));
             EXPECT_EQ(faulted.end, End::reset);
         }},
        {"CloseFramedDrip", closeFramed(once("drip: 20000")),
         [](const WireExchange& faulted, const WireExchange& usual) {
             EXPECT_EQ(faulted.contentLength(), std::nullopt) << faulted.head;
             EXPECT_EQ(faulted.body, usual.body);
             EXPECT_EQ(faulted.end, End::closed);
         }},
    };
}

// Googletest finds this through the argument's type, so it has to stay in the namespace of
// WireCase.
void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultsOnTheWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(FaultsOnTheWire, AreWhatTheRuleSays) {
    const WireCase& c = GetParam();
    MockProgram mock(c.arguments, mockPassword);
    ASSERT_NE(mock.port(), 0) << mock.log();
    // The order is fixed: the rule acts on the first request, so swapping these two lines would
    // hand the check its arguments the wrong way round.
    const WireExchange faulted = exchange(mock.port());
    const WireExchange usual = exchange(mock.port());
    ASSERT_TRUE(usual.head.starts_with("HTTP/1.1 200 OK\r\n")) << usual.head << mock.log();
    // The cuts at 200 and 300 bytes are real cuts only if the usual body is longer than that.
    ASSERT_GT(usual.body.size(), 1000u);
    c.check(faulted, usual);
    // After a reset or a stall the mock must still stop in an orderly way when told to.
    EXPECT_EQ(mock.terminate(), 0) << mock.log();
}

INSTANTIATE_TEST_SUITE_P(Mock, FaultsOnTheWire, ::testing::ValuesIn(wireCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
