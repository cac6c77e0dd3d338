// What real deployments put between the client and the service: HTTP authentication,
// proxies, client certificates, slow answers, and the resolution of a failed send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "soap/errors.h"
#include "soap/http_transport.h"
#include "support/auth_server.h"
#include "support/forwarding_proxy.h"
#include "support/loopback_listener.h"
#include "support/raw_http_server.h"
#include "support/soap_test_server.h"
#include "support/test_certificates.h"

namespace {

using soap::SendFailure;
using soap::SendResolution;
using testing::HasSubstr;
using testsupport::AuthServer;

// Drives HttpTransport against local servers and checks what a caller sees when authentication, a
// proxy, TLS or time stands in the way. Most tests set options, call post(), which turns an
// HttpTransportError into an Outcome, and compare that with what the server or proxy recorded.
// Resolver plays the hook for a failed send: it writes credentials into the transport's options
// and says whether to repeat. The timing tests set a delay at the server against a limit in the
// options, both in milliseconds.
const std::string request = "<?xml version=\"1.0\"?><e/>";

// The body, or the error's message and status.
struct Outcome {
    // Unset when the send failed; an answer with an empty body still sets it, so tests ask the
    // optional and not the length.
    std::optional<std::string> body;
    std::string error;
    // Stays 0 after a success as well, since only the error path fills it.
    int status = 0;
    // The question nobody settled, such as ServerAuthentication after a 401 with no resolver set.
    std::optional<SendFailure::Kind> unresolved;
};

// Only an HttpTransportError becomes an Outcome; an exception of another type passes through to
// the test. setUrl() sits inside the try, so an error of this type from it is reported the same
// way.
Outcome post(soap::HttpTransport& transport, const std::string& url) {
    Outcome outcome;
    try {
        transport.setUrl(url);
        outcome.body = transport.execute(request);
    } catch (const soap::HttpTransportError& e) {
        outcome.error = e.what();
        outcome.status = e.statusCode();
        outcome.unresolved = e.unresolved();
    }
    return outcome;
}

// A resolver that answers as told and counts what it was asked.
struct Resolver {
    // Given on every call, so with Retry it is the accepted credentials, not the resolver, that
    // end the repeating.
    SendResolution answer = SendResolution::Retry;
    std::string user;
    std::string password;
    // One entry for each call, in order; comparing the whole vector checks both the kind of
    // question and that it came just once.
    std::vector<SendFailure::Kind> asked;

    // The lambda holds this, so the Resolver must stay in place and outlive every send of the
    // transport it is hooked to.
    auto hook() {
        return [this](const SendFailure& failure, soap::TransportOptions& options) {
            asked.push_back(failure.kind);
            // The proxy and the server have separate credentials in the options; filling the wrong
            // pair would leave the repeated send refused again.
            if (failure.kind == SendFailure::ProxyAuthentication) {
                options.proxyUserName = user;
                options.proxyPassword = password;
            } else {
                options.userName = user;
                options.password = password;
            }
            return answer;
        };
    }
};

TEST(HttpAuthentication, BasicAndDigestWithRightAndWrongCredentials) {
    struct Case {
        const char* name;
        AuthServer::Scheme scheme;
        std::string user;
        std::string password;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"basic", AuthServer::Scheme::Basic, "alice", "Wonder-Land-1", true},
        {"digest", AuthServer::Scheme::Digest, "alice", "Wonder-Land-1", true},
        {"basic, wrong password", AuthServer::Scheme::Basic, "alice", "nope", false},
        {"digest, wrong password", AuthServer::Scheme::Digest, "alice", "nope", false},
        {"no credentials", AuthServer::Scheme::Basic, "", "", false},
    };
    // A new server and transport for each case, so neither a count nor an authenticated connection
    // carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthServer server(c.scheme, "alice", "Wonder-Land-1");
        soap::HttpTransport transport;
        transport.options().userName = c.user;
        transport.options().password = c.password;
        const Outcome outcome = post(transport, server.endpointUrl());
        if (c.accepted) {
            EXPECT_TRUE(outcome.body) << outcome.error;
            // One accepted request for both schemes, although Digest can't compute its answer
            // until it has seen the server's challenge.
            EXPECT_EQ(server.accepted(), 1);
        } else {
            EXPECT_EQ(outcome.error, "HTTP 401 Unauthorized from " + server.endpointUrl() +
                                         ", a text/plain body: unauthorized");
            EXPECT_EQ(outcome.status, 401);
            // No resolver is set, so the reason for the refusal reaches the caller in the error.
            EXPECT_EQ(outcome.unresolved, SendFailure::ServerAuthentication);
        }
    }
}

TEST(HttpAuthentication, TheResolverSuppliesCredentialsAndTheSendRepeats) {
    AuthServer server(AuthServer::Scheme::Digest, "bob", "Typed-In-2");
    soap::HttpTransport transport;
    Resolver resolver{SendResolution::Retry, "bob", "Typed-In-2", {}};
    transport.resolveSendFailure = resolver.hook();
    const Outcome outcome = post(transport, server.endpointUrl());
    EXPECT_TRUE(outcome.body) << outcome.error;
    // A single question means the repeated send was accepted with what the resolver had written.
    EXPECT_EQ(resolver.asked, std::vector{SendFailure::ServerAuthentication});
    EXPECT_EQ(transport.options().userName, "bob");  // kept for the next call

    // Cancel ends the call without a word; Proceed gives the status error.
    AuthServer other(AuthServer::Scheme::Basic, "bob", "Typed-In-2");
    soap::HttpTransport cancelled;
    Resolver cancel{SendResolution::Cancel, "x", "y", {}};
    cancelled.resolveSendFailure = cancel.hook();
    cancelled.setUrl(other.endpointUrl());
    // Called without post(), which has no handler for SilentAbort.
    EXPECT_THROW(cancelled.execute(request), soap::SilentAbort);
    soap::HttpTransport proceeding;
    Resolver proceed{SendResolution::Proceed, "x", "y", {}};
    proceeding.resolveSendFailure = proceed.hook();
    // The resolver writes x and y here too, but Proceed takes the 401 as the final answer instead
    // of sending again.
    EXPECT_EQ(post(proceeding, other.endpointUrl()).status, 401);
}

// A request whose header holds a nonce or a time must not travel twice: a repeated send
// asks for the request anew, and without that hook repeats the bytes.
TEST(HttpAuthentication, ARepeatedSendTakesTheRenewedRequest) {
    for (const bool renewing : {true, false}) {
        // The first send draws the 401, the repeated one the answer.
        testsupport::RawHttpServer server({testsupport::RawHttpServer::status(401, "Unauthorized"),
                                           testsupport::RawHttpServer::ok("<answer/>")});
        soap::HttpTransport transport;
        transport.setUrl(server.url());
        int asked = 0;
        transport.resolveSendFailure = [&](const SendFailure&, soap::TransportOptions&) {
            // Only the first refusal is retried; a second one would end in the status error rather
            // than in a loop.
            return ++asked == 1 ? SendResolution::Retry : SendResolution::Proceed;
        };
        const std::function<std::string()> renewed = [] { return std::string("<e n=\"2\"/>"); };
        // The nullptr branch becomes an empty std::function, which stands for having no hook.
        EXPECT_EQ(transport.execute("<e n=\"1\"/>", renewing ? renewed : nullptr), "<answer/>");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The recorded request begins with its header lines, so the body is compared at the end of
        // it.
        EXPECT_TRUE(requests[0].ends_with("<e n=\"1\"/>")) << requests[0];
        EXPECT_TRUE(requests[1].ends_with(renewing ? "<e n=\"2\"/>" : "<e n=\"1\"/>"))
            << requests[1];
    }
}

TEST(Proxy, RequestsTravelThroughTheProxyWithItsAuthentication) {
    testsupport::SoapTestServer origin;
    testsupport::ForwardingProxy proxy("proxy-user", "Proxy-Pw-3");

    soap::HttpTransport transport;
    transport.options().proxyServer = proxy.url();
    // The proxy wants credentials and has none yet: the 407 is its own answer, and the origin must
    // not have seen the request.
    const Outcome refused = post(transport, origin.endpointUrl());
    EXPECT_EQ(refused.status, 407) << refused.error;
    EXPECT_TRUE(origin.requests().empty());

    transport.options().proxyUserName = "proxy-user";
    transport.options().proxyPassword = "Proxy-Pw-3";
    const Outcome outcome = post(transport, origin.endpointUrl());
    EXPECT_TRUE(outcome.body) << outcome.error;
    // The refused attempt is not in the list; only the send with credentials was passed on.
    EXPECT_EQ(proxy.forwarded(), std::vector{origin.endpointUrl()});
    EXPECT_EQ(origin.requests().size(), 1U);

    // A resolver answers the proxy's question too.
    soap::HttpTransport asking;
    // A new transport, so the credentials set above can't answer for the resolver.
    asking.options().proxyServer = proxy.url();
    Resolver resolver{SendResolution::Retry, "proxy-user", "Proxy-Pw-3", {}};
    asking.resolveSendFailure = resolver.hook();
    EXPECT_TRUE(post(asking, origin.endpointUrl()).body);
    EXPECT_EQ(resolver.asked, std::vector{SendFailure::ProxyAuthentication});
}

TEST(Proxy, HostsOnTheBypassListAreReachedDirectly) {
    testsupport::SoapTestServer origin;
    testsupport::ForwardingProxy proxy;
    soap::HttpTransport transport;
    transport.options().proxyServer = proxy.url();
    // The list is separated by semicolons and names the loopback host in both spellings.
    transport.options().proxyBypass = "localhost;127.0.0.1";
    EXPECT_TRUE(post(transport, origin.endpointUrl()).body);
    // The proxy is running and would have taken the request, so an empty list shows that the
    // bypass was followed.
    EXPECT_TRUE(proxy.forwarded().empty());
    EXPECT_EQ(origin.requests().size(), 1U);
}

class ClientCertificate : public testing::Test {
protected:
    // The certificates are made once and shared by the tests of the suite, while each test starts
    // its own Server from them.
    static void SetUpTestSuite() {
        certificates_ = std::make_unique<testsupport::TestCertificates>();
    }
    static void TearDownTestSuite() { certificates_.reset(); }

    // A TLS server that accepts only clients with a certificate from the test CA.
    struct Server {
        // The listener works on this server, so the server is declared first: it is built before
        // the listener and destroyed after it.
        httplib::SSLServer server;
        // Optional so that it can be started at the end of the constructor and not during member
        // initialization.
        std::optional<testsupport::LoopbackListener> listener;
        // The third argument, the CA file, is what makes httplib demand a client certificate and
        // verify it; without it the server would accept any client.
        Server()
            : server(certificates_->serverCertificate().c_str(), certificates_->serverKey().c_str(),
                     certificates_->caFile().c_str()) {
            server.Post("/svc", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<answer/>", "text/xml");
            });
            // Started after the route is in place, so no request can arrive before its handler
            // exists.
            listener.emplace(server);
        }
        std::string url() const {
            return "https://127.0.0.1:" + std::to_string(listener->port()) + "/svc";
        }
    };

    static inline std::unique_ptr<testsupport::TestCertificates> certificates_;
};

TEST_F(ClientCertificate, RefusedWithoutAcceptedWithPemOrPkcs12) {
    // Server dereferences the pointer in its constructor, so the test has to stop here if it is
    // null.
    ASSERT_TRUE(certificates_);
    Server server;
    {
        soap::HttpTransport transport;
        // With the test CA known, the server's own certificate verifies, which leaves the lack of
        // a client certificate as the reason for the failure.
        transport.options().caFile = certificates_->caFile();
        const Outcome outcome = post(transport, server.url());
        EXPECT_FALSE(outcome.body);
        // libcurl's words vary with how far the handshake got; the reason does not.
        EXPECT_EQ(outcome.unresolved, SendFailure::ClientCertificate) << outcome.error;
    }
    {
        // A scheme written in capitals is TLS all the same.
        soap::HttpTransport transport;
        transport.options().caFile = certificates_->caFile();
        // substr(5) drops "https" and keeps the rest from "://" on, so only the case of the scheme
        // changes.
        const Outcome outcome = post(transport, "HTTPS" + server.url().substr(5));
        EXPECT_EQ(outcome.unresolved, SendFailure::ClientCertificate) << outcome.error;
    }
    {
        soap::HttpTransport transport;
        transport.options().caFile = certificates_->caFile();
        // The PEM form takes two files, the certificate and its key.
        transport.options().clientCertificate = certificates_->clientCertificate();
        transport.options().clientKey = certificates_->clientKey();
        const Outcome outcome = post(transport, server.url());
        EXPECT_EQ(outcome.body, "<answer/>") << outcome.error;
    }
    {
        soap::HttpTransport transport;
        transport.options().caFile = certificates_->caFile();
        // A PKCS#12 file holds the certificate and the key together, so clientKey stays unset and
        // only the password is added. No option names the format.
        transport.options().clientCertificate = certificates_->clientPkcs12();
        transport.options().clientKeyPassword = testsupport::TestCertificates::pkcs12Password;
        const Outcome outcome = post(transport, server.url());
        EXPECT_EQ(outcome.body, "<answer/>") << outcome.error;
    }
}

TEST_F(ClientCertificate, TheResolverIsAskedForOneAndTheSendRepeats) {
    ASSERT_TRUE(certificates_);
    Server server;
    soap::HttpTransport transport;
    transport.options().caFile = certificates_->caFile();
    std::vector<SendFailure::Kind> asked;
    transport.resolveSendFailure = [&](const SendFailure& failure, soap::TransportOptions& o) {
        asked.push_back(failure.kind);
        // The options passed in are those the repeated send uses, so setting the certificate here
        // is enough.
        o.clientCertificate = certificates_->clientPkcs12();
        o.clientKeyPassword = testsupport::TestCertificates::pkcs12Password;
        return SendResolution::Retry;
    };
    const Outcome outcome = post(transport, server.url());
    EXPECT_EQ(outcome.body, "<answer/>") << outcome.error;
    // The hook would answer Retry each time, so one entry shows that the second handshake
    // succeeded.
    EXPECT_EQ(asked, std::vector{SendFailure::ClientCertificate});
}

// The stall window: an answer that starts later than the receive timeout fails; a longer
// window waits for it.
TEST(Timeouts, AnAnswerLaterThanTheWindowFailsAndALongerWindowWaits) {
    {
        auto never = testsupport::RawHttpServer::ok("<late/>");
        // The answer is due after 9 s against a window of 1 s. Ending before 8.5 s proves that the
        // client gave up by itself and did not wait for the late answer.
        never.delayMs = 9000;
        testsupport::RawHttpServer server({never});
        soap::HttpTransport transport;
        transport.options().receiveTimeout = 1000;
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = post(transport, server.url());
        EXPECT_FALSE(outcome.body);
        EXPECT_THAT(outcome.error, HasSubstr("Operation too slow"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(8500));
    }
    {
        auto late = testsupport::RawHttpServer::ok("<late/>");
        // 2.5 s of silence would break the 1 s window above but fits well into this one of 10 s.
        late.delayMs = 2500;
        testsupport::RawHttpServer server({late});
        soap::HttpTransport transport;
        transport.options().receiveTimeout = 10000;
        EXPECT_EQ(post(transport, server.url()).body, "<late/>");
    }
}

// The stall window means what it says: a silent peer is given up once the window has
// passed, within a second; a peer that sends a byte every half window is never cut.
class StallWindow : public testing::TestWithParam<long> {};

TEST_P(StallWindow, ASilentPeerEndsWithinASecondOfTheWindow) {
    const std::chrono::milliseconds window(GetParam());
    // The reply is empty, so no byte of an answer can start the window afresh.
    testsupport::RawHttpServer server({{{}, false, true}});
    soap::HttpTransport transport;
    transport.options().receiveTimeout = GetParam();
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = post(transport, server.url());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(outcome.body);
    // The message counts whole seconds and the division drops the rest, so the parameters of this
    // suite must be multiples of 1000.
    EXPECT_EQ(outcome.error, "Operation too slow: nothing was sent or received for " +
                                 std::to_string(GetParam() / 1000) + " s - URL:" + server.url() +
                                 " - SOAPAction:\"\"");
    // Both bounds matter: ending early would cut a peer that still had time, ending late would
    // make the window longer than it was set.
    EXPECT_GE(took, window);
    EXPECT_LT(took, window + std::chrono::seconds(1));
}

TEST_P(StallWindow, APeerThatSendsAByteEveryHalfWindowIsNotCut) {
    const std::string body = "<a/>";
    auto trickle = testsupport::RawHttpServer::ok(body);
    // With a window of 1000 the head waits 500 ms and the four body bytes come 500 ms apart. The
    // whole answer outlasts the window although no single gap reaches it, so a limit on the total
    // time would fail here.
    trickle.delayMs = static_cast<int>(GetParam() / 2);
    trickle.trickleBytes = body.size();
    trickle.trickleDelayMs = static_cast<int>(GetParam() / 2);
    testsupport::RawHttpServer server({trickle});
    soap::HttpTransport transport;
    transport.options().receiveTimeout = GetParam();
    const Outcome outcome = post(transport, server.url());
    EXPECT_EQ(outcome.body, body) << outcome.error;
}

INSTANTIATE_TEST_SUITE_P(Seconds, StallWindow, testing::Values(1000L, 2000L));

// A peer that sends its head at once, then the body a byte every 200 ms: never silent
// long enough for the stall window.
testsupport::RawHttpServer::Reply drip(std::size_t bodyBytes) {
    auto reply = testsupport::RawHttpServer::ok(std::string(bodyBytes, ' '));
    reply.trickleBytes = bodyBytes;
    reply.trickleDelayMs = 200;
    return reply;
}

// The time limit ends an exchange that keeps trickling, closes its connection, and says so.
TEST(TimeLimit, ADripEndsWhenTheTimeRunsOutAndTheNextExchangeConnectsAfresh) {
    // 500 bytes at 200 ms each would take about 100 s, so only the limit of 1.5 s can end the
    // first exchange in time.
    testsupport::RawHttpServer server({drip(500), testsupport::RawHttpServer::ok("<a/>")});
    soap::HttpTransport transport;
    transport.options().maxTime = 1500;
    transport.setUrl(server.url());
    const auto start = std::chrono::steady_clock::now();
    // execute() is called directly because an Outcome has no place for outOfTime().
    try {
        transport.execute(request);
        FAIL() << "no error";
    } catch (const soap::HttpTransportError& e) {
        EXPECT_EQ(std::string(e.what()), "Call took longer than maxTime (1.5 s) - URL:" +
                                             server.url() + " - SOAPAction:\"\"");
        EXPECT_TRUE(e.outOfTime());
        // The head with its 200 came at once, yet an exchange that ran out of time reports no
        // status.
        EXPECT_EQ(e.statusCode(), 0);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_EQ(post(transport, server.url()).body, "<a/>");
    // The cut connection still has the rest of the drip to come, which would be read as the start
    // of the next answer; hence a second connection.
    EXPECT_EQ(server.connections(), 2);
}

// Within the limit a slow answer, and a fast one after a silence, arrive whole.
TEST(TimeLimit, AnAnswerWithinTheLimitArrives) {
    // 1.2 s of silence and then 100 KB, all inside the 4 s allowed.
    auto late = testsupport::RawHttpServer::ok(std::string(100 * 1024, 'x'));
    late.delayMs = 1200;
    testsupport::RawHttpServer server({late});
    soap::HttpTransport transport;
    transport.options().maxTime = 4000;
    EXPECT_EQ(post(transport, server.url()).body, std::string(100 * 1024, 'x'));
}

// A send the resolver repeats has only what is left of the limit; the time the resolver
// takes (a user at a dialog) does not count.
TEST(TimeLimit, ARetryHasWhatIsLeftOfTheLimit) {
    auto unauthorized = testsupport::RawHttpServer::status(401, "Unauthorized");
    unauthorized.delayMs = 800;
    testsupport::RawHttpServer server({unauthorized, drip(500)});
    soap::HttpTransport transport;
    transport.options().maxTime = 1500;
    transport.resolveSendFailure = [](const SendFailure&, soap::TransportOptions& options) {
        // If this second counted, the limit of 1.5 s would be used up before the repeated send:
        // 0.8 + 1 = 1.8 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        options.userName = "u";
        return SendResolution::Retry;
    };
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = post(transport, server.url());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_THAT(outcome.error, HasSubstr("Call took longer than maxTime (1.5 s)"));
    // Two requests show that the retry really went out and was then cut by the time left, not
    // refused beforehand.
    EXPECT_EQ(server.requests().size(), 2U);
    // 0.8 s answering, 1 s at the resolver, then the 0.7 s left.
    EXPECT_GE(took, std::chrono::milliseconds(2500));
    EXPECT_LT(took, std::chrono::milliseconds(3800));
}

TEST(KeepAlive, EveryPostAsksToKeepTheConnection) {
    testsupport::RawHttpServer server({testsupport::RawHttpServer::ok("<a/>")});
    soap::HttpTransport transport;
    ASSERT_TRUE(post(transport, server.url()).body);
    // HTTP/1.1 keeps connections open by default, so the header appears only if the transport
    // writes it. at(0) throws if no request was recorded.
    EXPECT_THAT(server.requests().at(0), HasSubstr("\r\nConnection: Keep-Alive\r\n"));
}

}  // namespace
