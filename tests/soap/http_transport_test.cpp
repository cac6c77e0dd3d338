// The HTTP binding on the wire, against a raw loopback peer that records what it got.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "soap/errors.h"
#include "soap/http_transport.h"
#include "support/fixtures.h"
#include "support/raw_http_server.h"

namespace {

using soap::HttpTransport;
using soap::HttpTransportError;
using testing::HasSubstr;
using testing::MatchesRegex;
using testsupport::RawHttpServer;

const std::string okBody = "<ok/>";

struct ParsedRequest {
    std::string requestLine;
    std::vector<std::string> headers;
    std::string body;

    bool hasHeader(const std::string& name) const { return position(name) >= 0; }
    // Index of the first header line of that name (any case), -1 when absent.
    int position(const std::string& name) const {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            const std::string& line = headers[i];
            if (line.size() > name.size() &&
                (line[name.size()] == ':' || line[name.size()] == ';') &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::string line(const std::string& name) const {
        const int at = position(name);
        return at < 0 ? std::string() : headers[static_cast<std::size_t>(at)];
    }
};

ParsedRequest parse(const std::string& raw) {
    ParsedRequest parsed;
    const auto headEnd = raw.find("\r\n\r\n");
    std::istringstream head(raw.substr(0, headEnd));
    std::string line;
    std::getline(head, parsed.requestLine);
    if (!parsed.requestLine.empty()) parsed.requestLine.pop_back();  // the CR
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        parsed.headers.push_back(line);
    }
    parsed.body = raw.substr(headEnd + 4);
    return parsed;
}

ParsedRequest onlyRequest(const RawHttpServer& server) {
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1U);
    return requests.empty() ? ParsedRequest{} : parse(requests.front());
}

TEST(HttpTransportTest, PostsTheBindingHeadersAndNothingElse) {
    RawHttpServer server({RawHttpServer::ok(okBody)});
    HttpTransport transport;
    transport.setUrl(server.url("/BrelvoWebTier/services/DataQueryService?wsdl=no&x=1"));
    EXPECT_EQ(transport.execute("<request/>"), okBody);

    const ParsedRequest request = onlyRequest(server);
    EXPECT_EQ(request.requestLine,
              "POST /BrelvoWebTier/services/DataQueryService?wsdl=no&x=1 HTTP/1.1");
    EXPECT_EQ(request.line("SOAPAction"), "SOAPAction: \"\"");
    EXPECT_EQ(request.line("Content-Type"), "Content-Type: text/xml; charset=\"utf-8\"");
    EXPECT_LT(request.position("SOAPAction"), request.position("Content-Type"));
    EXPECT_EQ(request.line("Host"), "Host: 127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(request.line("User-Agent"), "User-Agent: DataQuery-SOAP/1.3");
    EXPECT_EQ(request.line("Content-Length"), "Content-Length: 10");
    for (const char* absent : {"Accept", "Expect", "Transfer-Encoding"}) {
        EXPECT_FALSE(request.hasHeader(absent)) << absent;
    }
    EXPECT_EQ(request.body, "<request/>");
}

struct ActionCase {
    std::string action;
    unsigned options;
    bool utf8;
    std::string actionLine;  // empty: no SOAPAction line
    std::string contentTypeLine;
};

class SoapActionHeaderTest : public testing::TestWithParam<ActionCase> {};

TEST_P(SoapActionHeaderTest, WritesTheActionLine) {
    const ActionCase& c = GetParam();
    RawHttpServer server({RawHttpServer::ok(okBody)});
    HttpTransport transport;
    transport.setUrl(server.url());
    transport.soapAction = c.action;
    transport.options().options = c.options;
    transport.options().utf8InHeader = c.utf8;
    transport.execute("<r/>");

    const ParsedRequest request = onlyRequest(server);
    EXPECT_EQ(request.line("SOAPAction"), c.actionLine);
    EXPECT_EQ(request.line("Content-Type"), c.contentTypeLine);
}

const std::string utf8Type = "Content-Type: text/xml; charset=\"utf-8\"";
INSTANTIATE_TEST_SUITE_P(
    Variants, SoapActionHeaderTest,
    testing::Values(ActionCase{"urn:op#test", 0, true, "SOAPAction: \"urn:op#test\"", utf8Type},
                    ActionCase{"\"\"", 0, true, "SOAPAction: \"\"", utf8Type},
                    ActionCase{"", soap::NoValueForEmptySoapAction, true, "SOAPAction:", utf8Type},
                    ActionCase{"", soap::NoSoapActionHeader, true, "", utf8Type},
                    ActionCase{"", 0, false, "SOAPAction: \"\"", "Content-Type: text/xml"}));

class BodySizeTest : public testing::TestWithParam<std::size_t> {};

TEST_P(BodySizeTest, ArrivesWholeWithItsDeclaredLength) {
    std::string body(GetParam(), 'x');
    for (std::size_t i = 0; i < body.size(); i += 97) body[i] = static_cast<char>('a' + i % 26);
    RawHttpServer server({RawHttpServer::ok(okBody)});
    HttpTransport transport;
    transport.setUrl(server.url());
    EXPECT_EQ(transport.execute(body), okBody);

    const ParsedRequest request = onlyRequest(server);
    EXPECT_EQ(request.line("Content-Length"), "Content-Length: " + std::to_string(body.size()));
    EXPECT_FALSE(request.hasHeader("Transfer-Encoding"));
    EXPECT_FALSE(request.hasHeader("Expect"));
    EXPECT_TRUE(request.body == body);
}

// On and just past the one-piece limit, and many pieces.
INSTANTIATE_TEST_SUITE_P(AroundTheLimit, BodySizeTest, testing::Values(32768U, 32769U, 200000U));

TEST(HttpTransportTest, ErrorStatusRaisesWithReasonStatusAndUrl) {
    RawHttpServer server(
        {RawHttpServer::status(404, "Not Found", "<html>gone</html>", "text/html")});
    HttpTransport transport;
    transport.setUrl(server.url());
    try {
        transport.execute("<r/>");
        FAIL() << "no error";
    } catch (const HttpTransportError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "HTTP 404 Not Found from " + server.url() + ", a text/html body: gone");
        EXPECT_EQ(e.statusCode(), 404);
    }
}

TEST(HttpTransportTest, AnErrorStatusWithAnXmlBodyOrNoneKeepsItsShortMessage) {
    for (const auto& reply :
         {RawHttpServer::status(404, "Not Found", "<gone/>"),
          RawHttpServer::status(404, "Not Found", "", ""),
          RawHttpServer::status(403, "Forbidden", "<x/>", "application/soap+xml")}) {
        RawHttpServer server({reply});
        HttpTransport transport;
        transport.setUrl(server.url());
        try {
            transport.execute("<r/>");
            ADD_FAILURE() << "no error";
        } catch (const HttpTransportError& e) {
            EXPECT_THAT(e.what(), MatchesRegex("(Not Found \\(404\\)|Forbidden \\(403\\)) - '" +
                                               server.url() + "'"));
        }
    }
}

// An answer that is no SOAP message, a web server's or a proxy's page, names its status, the
// URL and the first line of its text.
struct ErrorPageCase {
    const char* name;
    int status;
    std::string reason;
    std::string contentType;
    std::string body;
    std::string shown;  // what follows "HTTP <status> <reason> from <URL>, "
};

class ErrorPageTest : public testing::TestWithParam<ErrorPageCase> {};

TEST_P(ErrorPageTest, NamesStatusUrlAndTheFirstLineOfTheText) {
    const ErrorPageCase& c = GetParam();
    RawHttpServer server({RawHttpServer::status(c.status, c.reason, c.body, c.contentType)});
    HttpTransport transport;
    // A password in the URL shows nowhere, neither in the URL nor where the page repeats it.
    const std::string url =
        "http://user:Zq9-secret@127.0.0.1:" + std::to_string(server.port()) + "/service";
    transport.setUrl(url);
    try {
        transport.execute("<r/>");
        FAIL() << "no error";
    } catch (const HttpTransportError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "HTTP " + std::to_string(c.status) + " " + c.reason +
                      " from http://user:***@127.0.0.1:" + std::to_string(server.port()) +
                      "/service, " + c.shown);
        EXPECT_EQ(e.statusCode(), c.status);
    }
}

const std::string longLine(1000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Pages, ErrorPageTest,
    testing::Values(
        ErrorPageCase{"Html500", 500, "Internal Server Error", "text/html",
                      "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title>"
                      "</head><body><h1>Internal Server Error</h1></body></html>",
                      "a text/html body: 500 Internal Server Error"},
        ErrorPageCase{"Html500WithCharset", 500, "Internal Server Error",
                      "text/html; charset=utf-8",
                      "<html>\r\n<body>\r\n  <p>The   database is <b>down</b>.</p></body>",
                      "a text/html; charset=utf-8 body: The database is down."},
        ErrorPageCase{"HtmlStyleFirst", 502, "Bad Gateway", "text/html",
                      "<html><style>p { color: red }</style><script>x()</script>"
                      "<p>upstream timed out</p>",
                      "a text/html body: upstream timed out"},
        ErrorPageCase{"Plain404", 404, "Not Found", "text/plain",
                      "\n  no such service: /service  \nsecond line",
                      "a text/plain body: no such service: /service"},
        ErrorPageCase{"Plain500", 500, "Internal Server Error", "TEXT/PLAIN", "boom",
                      "a TEXT/PLAIN body: boom"},
        ErrorPageCase{"Json503", 503, "Service Unavailable", "application/json",
                      "{\"error\": \"down\"}", "an application/json body: {\"error\": \"down\"}"},
        ErrorPageCase{"Untyped404", 404, "Not Found", "", "nothing here",
                      "an untyped body: nothing here"},
        ErrorPageCase{"CutToASaneLength", 500, "Internal Server Error", "text/plain",
                      longLine + "\nmore", "a text/plain body: " + longLine.substr(0, 200) + "..."},
        ErrorPageCase{"CutBeforeACharacter", 500, "Internal Server Error", "text/plain",
                      std::string(199, 'x') + "\xC3\xA9\xC3\xA9",
                      "a text/plain body: " + std::string(199, 'x') + "..."},
        ErrorPageCase{"ControlCharacters", 500, "Internal Server Error", "text/plain",
                      "\x1B[31mred\x07 alert", "a text/plain body: [31mred alert"},
        ErrorPageCase{"RepeatsTheUrlPassword", 401, "Unauthorized", "text/plain",
                      "user:Zq9-secret refused", "a text/plain body: user:*** refused"},
        ErrorPageCase{"EmptyHtml", 500, "Internal Server Error", "text/html", "",
                      "an empty text/html body"},
        ErrorPageCase{"HtmlWithoutText", 500, "Internal Server Error", "text/html",
                      "<html><body></body></html>", "a text/html body without text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpTransportTest, Status500BodyGoesToTheCaller) {
    const std::string fault = testsupport::fixtureBody("first-fault.http");
    RawHttpServer server({RawHttpServer::status(500, "Internal server error", fault)});
    HttpTransport transport;
    transport.setUrl(server.url());
    EXPECT_EQ(transport.execute("<r/>"), fault);
    EXPECT_EQ(transport.lastResponse().status, 500);
}

struct ContentTypeCase {
    std::string contentType;
    bool refused;
};

class ContentTypeTest : public testing::TestWithParam<ContentTypeCase> {};

TEST_P(ContentTypeTest, RefusesPlainTextAndHtmlOnly) {
    const ContentTypeCase& c = GetParam();
    RawHttpServer server({RawHttpServer::ok(okBody, c.contentType)});
    HttpTransport transport;
    transport.setUrl(server.url());
    if (c.refused) {
        try {
            transport.execute("<r/>");
            FAIL() << "no error";
        } catch (const HttpTransportError& e) {
            EXPECT_EQ(std::string(e.what()), "Received content of invalid Content-Type setting: " +
                                                 c.contentType + " - SOAP expects \"text/xml\"");
            EXPECT_EQ(e.statusCode(), 0);
        }
    } else {
        EXPECT_EQ(transport.execute("<r/>"), okBody);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ContentTypeTest,
                         testing::Values(ContentTypeCase{"text/html", true},
                                         ContentTypeCase{"TEXT/Plain", true},
                                         ContentTypeCase{"text/html; charset=utf-8", false},
                                         ContentTypeCase{"text/xml", false},
                                         ContentTypeCase{"application/soap+xml", false}));

TEST(HttpTransportTest, UnreachablePortNamesFailureUrlAndActionThenConnectsAfresh) {
    HttpTransport transport;
    const std::string deadUrl =
        "http://127.0.0.1:" + std::to_string(RawHttpServer::unusedPort()) + "/service";
    transport.setUrl(deadUrl);
    try {
        transport.execute("<r/>");
        FAIL() << "no error";
    } catch (const HttpTransportError& e) {
        const std::string message = e.what();
        EXPECT_THAT(message, MatchesRegex(".+ - URL:" + deadUrl + " - SOAPAction:\"\""));
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(e.statusCode(), 0);
    }
    RawHttpServer server({RawHttpServer::ok(okBody)});
    transport.setUrl(server.url());
    EXPECT_EQ(transport.execute("<r/>"), okBody);
    EXPECT_EQ(server.connections(), 1);
}

TEST(HttpTransportTest, KeepsTheConnectionAfterSuccessAndDropsItAfterFailure) {
    RawHttpServer server({RawHttpServer::ok(okBody), RawHttpServer::ok(okBody),
                          RawHttpServer::status(503, "Service Unavailable"),
                          RawHttpServer::ok(okBody)});
    HttpTransport transport;
    transport.setUrl(server.url());
    transport.execute("<1/>");
    transport.execute("<2/>");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_THROW(transport.execute("<3/>"), HttpTransportError);
    transport.execute("<4/>");
    EXPECT_EQ(server.requests().size(), 4U);
    EXPECT_EQ(server.connections(), 2);
}

TEST(HttpTransportTest, NewUrlConnectsAnew) {
    RawHttpServer server({RawHttpServer::ok(okBody)});
    HttpTransport transport;
    transport.setUrl(server.url());
    transport.execute("<1/>");
    transport.setUrl(server.url("/other"));
    transport.execute("<2/>");
    EXPECT_EQ(server.connections(), 2);
}

// The peer answers HTTP/1.0 without Content-Length and closes: the body ends with the connection.
class PeerCaptureTest : public testing::TestWithParam<std::string> {};

TEST_P(PeerCaptureTest, ReadsToTheCloseAndReconnectsForTheNextCall) {
    const std::string capture = testsupport::readFixture(GetParam());
    RawHttpServer server({{capture, true}});
    HttpTransport transport;
    transport.setUrl(server.url());
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(transport.execute("<r/>"), testsupport::fixtureBody(GetParam()));
    }
    EXPECT_EQ(server.connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PeerCaptureTest,
                         testing::Values("test.http", "first-2rows.http", "first-fault.http",
                                         "getBrowserQueryInfo.http"),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             std::erase(name, '-');
                             return name;
                         });

// The body in each framing a peer may use, against the size limit: whole when it fits,
// the limit's own error when it does not, and a false length ends as a broken transfer.
struct FramingCase {
    const char* name;
    std::string head;  // status line and headers, without the blank line
    bool chunked;
    std::int64_t limit;
    std::string error;  // empty: the body arrives whole
};

const std::string largeBody = [] {
    std::string body(300000, 'x');
    for (std::size_t i = 0; i < body.size(); i += 101) body[i] = static_cast<char>('a' + i % 26);
    return body;
}();
const std::string xmlHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml";
const std::string declaredHead =
    xmlHead + "\r\nContent-Length: " + std::to_string(largeBody.size());
const std::string tooLarge = "Response larger than maxResponseSize";

class BodyFramingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(BodyFramingTest, ArrivesWholeOrFailsAsItShould) {
    const FramingCase& c = GetParam();
    std::string bytes = c.head + "\r\n\r\n";
    if (c.chunked) {
        for (std::size_t at = 0; at < largeBody.size(); at += 70000) {
            const std::string part = largeBody.substr(at, 70000);
            char size[16];
            std::snprintf(size, sizeof size, "%zx", part.size());
            bytes += size + ("\r\n" + part + "\r\n");
        }
        bytes += "0\r\n\r\n";
    } else {
        bytes += largeBody;
    }
    RawHttpServer server({{bytes, true}});
    HttpTransport transport;
    transport.setUrl(server.url());
    transport.options().maxResponseSize = c.limit;
    if (c.error.empty()) {
        EXPECT_TRUE(transport.execute("<r/>") == largeBody) << "the body changed";
        return;
    }
    try {
        transport.execute("<r/>");
        FAIL() << "no error";
    } catch (const HttpTransportError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
}

const std::int64_t exactLimit = static_cast<std::int64_t>(largeBody.size());
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyFramingTest,
    testing::Values(
        FramingCase{"Declared", declaredHead, false, 0, ""},
        FramingCase{"DeclaredAtTheLimit", declaredHead, false, exactLimit, ""},
        FramingCase{"DeclaredOverTheLimit", declaredHead, false, exactLimit - 1, tooLarge},
        FramingCase{"ToTheClose", "HTTP/1.0 200 OK\r\nContent-Type: text/xml", false, 0, ""},
        FramingCase{"ToTheCloseOverTheLimit", "HTTP/1.0 200 OK\r\nContent-Type: text/xml", false,
                    exactLimit - 1, tooLarge},
        FramingCase{"Chunked", xmlHead + "\r\nTransfer-Encoding: chunked", true, 0, ""},
        FramingCase{"ChunkedOverTheLimit", xmlHead + "\r\nTransfer-Encoding: chunked", true,
                    exactLimit - 1, tooLarge},
        // The peer claims far more than it sends, then closes.
        FramingCase{"HugeFalseLength", xmlHead + "\r\nContent-Length: 4611686018427387904", false,
                    0, " - URL:"},
        FramingCase{"HugeFalseLengthOverTheLimit",
                    xmlHead + "\r\nContent-Length: 4611686018427387904", false, 1000, tooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpTransportTest, StalledPeerFailsWithinTheReceiveTimeout) {
    RawHttpServer server({{{}, false, true}});
    HttpTransport transport;
    transport.setUrl(server.url());
    transport.options().receiveTimeout = 1000;
    const auto start = std::chrono::steady_clock::now();
    try {
        transport.execute("<r/>");
        FAIL() << "no error";
    } catch (const HttpTransportError& e) {
        EXPECT_THAT(e.what(), HasSubstr(" - URL:" + server.url() + " - SOAPAction:\"\""));
    }
    // libcurl measures speed over a window of a few seconds, so a stall shows a little late.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST(HttpTransportTest, ProgressSeesTheBodyArriveUpToItsDeclaredLength) {
    const std::string body(300 * 1024, 'x');
    RawHttpServer server({RawHttpServer::ok(body)});
    HttpTransport transport;
    transport.setUrl(server.url());
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    transport.progress = [&seen](std::int64_t received, std::int64_t total) {
        seen.emplace_back(received, total);
        return true;
    };
    EXPECT_EQ(transport.execute("<r/>").size(), body.size());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(std::int64_t(body.size()), std::int64_t(body.size())));
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].first, seen[i].first);
}

TEST(HttpTransportTest, ProgressRefusalEndsASilentExchangeAtOnceAndTheNextOneConnectsAfresh) {
    RawHttpServer server({{{}, false, true}, RawHttpServer::ok(okBody)});
    HttpTransport transport;
    transport.setUrl(server.url());
    std::atomic<bool> cancelled = false;
    int calls = 0;
    transport.progress = [&](std::int64_t, std::int64_t) {
        ++calls;
        return !cancelled;
    };
    std::chrono::steady_clock::time_point cancelledAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        cancelledAt = std::chrono::steady_clock::now();
        cancelled = true;
    });
    EXPECT_THROW(transport.execute("<r/>"), soap::SilentAbort);
    const auto took = std::chrono::steady_clock::now() - cancelledAt;
    canceller.join();
    // The peer said nothing, yet the hook was asked several times a second.
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_GE(calls, 4);

    cancelled = false;
    EXPECT_EQ(transport.execute("<r/>"), okBody);
    EXPECT_EQ(server.connections(), 2);
}

TEST(HttpTransportTest, ProgressRefusalEndsAConnectionThatNeverOpens) {
    // A listener whose queue of connections waiting to be accepted is full: the next
    // connection waits for its handshake until the connect timeout.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(filler);
    }
    HttpTransport transport;
    transport.setUrl("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/s");
    const auto start = std::chrono::steady_clock::now();
    transport.progress = [&](std::int64_t, std::int64_t) {
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300);
    };
    EXPECT_THROW(transport.execute("<r/>"), soap::SilentAbort);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    for (const int filler : fillers) ::close(filler);
    ::close(listener);
}

class InvalidUrlTest : public testing::TestWithParam<std::string> {};

TEST_P(InvalidUrlTest, IsRefusedOnAssignmentAndNotTaken) {
    HttpTransport transport;
    transport.setUrl("http://127.0.0.1:9/keep");
    try {
        transport.setUrl(GetParam());
        FAIL() << "accepted " << GetParam();
    } catch (const HttpTransportError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid url '" + GetParam() + "' - only supports 'http' and 'https' schemes");
    }
    EXPECT_EQ(transport.url(), "http://127.0.0.1:9/keep");
}

INSTANTIATE_TEST_SUITE_P(Values, InvalidUrlTest,
                         testing::Values("ftp://127.0.0.1/file", "file:///etc/hosts", "no url",
                                         "http://127.0.0.1/a\r\nX-Injected: 1"));

struct SplitCase {
    std::string url, host;
    int port;
    std::string target;
};

class UrlSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(UrlSplitTest, SplitsHostPortAndTarget) {
    HttpTransport transport;
    transport.setUrl(GetParam().url);
    EXPECT_EQ(transport.host(), GetParam().host);
    EXPECT_EQ(transport.port(), GetParam().port);
    EXPECT_EQ(transport.target(), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UrlSplitTest,
    testing::Values(SplitCase{"http://localhost:9080/a/b?wsdl", "localhost", 9080, "/a/b?wsdl"},
                    SplitCase{"http://example.com/x", "example.com", 80, "/x"},
                    SplitCase{"HTTPS://example.com/", "example.com", 443, "/"}));

TEST(HttpTransportTest, GetAsksForAnythingAndNeedsAUrl) {
    HttpTransport transport;
    try {
        transport.get();
        FAIL() << "no error";
    } catch (const HttpTransportError& e) {
        EXPECT_STREQ(e.what(), "No URL was specified for 'GET'");
    }
    RawHttpServer server({RawHttpServer::ok("<definitions/>", "text/plain")});
    transport.setUrl(server.url("/service?wsdl"));
    EXPECT_EQ(transport.get(), "<definitions/>");
    const ParsedRequest request = onlyRequest(server);
    EXPECT_EQ(request.requestLine, "GET /service?wsdl HTTP/1.1");
    EXPECT_EQ(request.line("Accept"), "Accept: */*");
}

}  // namespace
