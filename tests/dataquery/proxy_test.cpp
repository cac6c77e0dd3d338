// The DataQueryService proxy from the factory: calls over loopback, the header lists,
// lifetime, and WSDL mode with the peer's own service description.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "dataquery/proxy_factory.h"
#include "dataquery/registrations.h"
#include "soap/errors.h"
#include "soap/service_proxy.h"
#include "support/fixtures.h"
#include "support/raw_http_server.h"
#include "support/soap_test_server.h"
#include "wsse/security.h"
#include "wsse/token_profile.h"

namespace {

using dataquery::createDataQueryServiceProxy;
using dataquery::DataQueryParams;
using dataquery::soapHeadersOf;
using soap::HttpServiceProxy;
using soap::HttpTransportError;
using testing::HasSubstr;
using testsupport::SoapTestServer;

// Runs the service proxy against loopback servers and inspects both what the caller gets back and
// the request bodies the server recorded. Calls go through a service made by the factory, while
// soapHeadersOf reaches the header list of the same proxy; headers queued there travel with the
// next exchange and are then gone. Tests that change the URL, transport, service or port make the
// HttpServiceProxy themselves and keep a pointer to it. The WSDL tests have the address come from
// a description, served or read from a file, and check that errors in it surface before anything
// is sent.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Turns the outcome into text so that a test can compare whole messages. A call that does not
// throw gives "(no error)", which then fails the comparison visibly.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ProxyTest, TestCallReturnsTheDecodedResult) {
    SoapTestServer server;
    auto service = createDataQueryServiceProxy(false, server.endpointUrl());
    const DataQueryParams params;
    const auto result = service->test(&params);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->successful);
    EXPECT_EQ(result->rows.size(), 2U);
    ASSERT_EQ(server.postBodies().size(), 1U);
    EXPECT_THAT(server.postBodies()[0], HasSubstr(":test "));
}

TEST(ProxyTest, FaultAnswerRaisesTheFaultString) {
    SoapTestServer server("first-fault.http");
    auto service = createDataQueryServiceProxy(false, server.endpointUrl());
    // Kept in a named variable because the match refers to positions inside this string.
    const std::string fault = testsupport::fixtureBody("first-fault.http");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(fault, match, std::regex("<faultstring>([^<]*)</faultstring>")));
    try {
        service->first("FAULT", nullptr, 10, false);
        FAIL() << "no fault";
    } catch (const soap::SoapFault& e) {
        // The expected text is taken from the recorded answer, so the test follows the fixture if
        // that changes.
        EXPECT_EQ(std::string(e.what()), match[1].str());
    }
}

TEST(ProxyTest, QueuedHeaderGoesOnceAndOnlyWithTheNextCall) {
    SoapTestServer server;
    auto service = createDataQueryServiceProxy(false, server.endpointUrl());
    auto headers = soapHeadersOf(service);
    const auto security = wsse::makeUsernameTokenHeader("admin", "secret");
    headers->send(security);
    // Queuing the same header object again must not add a second entry.
    headers->send(security);
    EXPECT_EQ(headers->sendCount(), 1U);
    EXPECT_EQ(headers->sendAt(0), security.get());

    const DataQueryParams params;
    service->test(&params);
    // A successful call empties the list, so the second call below goes out without the header.
    EXPECT_EQ(headers->sendCount(), 0U);
    service->test(&params);
    const auto bodies = server.postBodies();
    ASSERT_EQ(bodies.size(), 2U);
    // The trailing space makes this match only the opening tag with attributes. The check on the
    // second body is wider and rules out any mention of the word.
    EXPECT_EQ(occurrences(bodies[0], "<NS1:Security "), 1U);
    EXPECT_EQ(occurrences(bodies[1], "Security"), 0U);
    // The answer brought no Security header, and the one that was sent must not show up as
    // received.
    EXPECT_EQ(headers->take(wsse::Security::staticType), nullptr);
}

// The same digest header sent before two calls travels with a new Nonce and Created each
// time: the proxy renews it before every request.
TEST(ProxyTest, EachRequestGetsANewNonceAndCreated) {
    SoapTestServer server;
    auto service = createDataQueryServiceProxy(false, server.endpointUrl());
    // Both counters are held by shared pointers, so copies of the two source functions go on
    // counting together. A counter captured by value could start again in each copy.
    auto seconds = std::make_shared<int>(0);
    auto seed = std::make_shared<std::uint8_t>(0);
    wsse::TokenSources sources{
        [seconds] { return std::chrono::sys_days{} + std::chrono::seconds((*seconds)++); },
        [seed] {
            wsse::NonceBytes bytes{};
            // All bytes of a nonce have the same value: 0 when the header is built, 1 for the
            // first request and 2 for the second. The clock steps the same way, one second per
            // reading from the start of 1970, so the expected texts below are fixed.
            bytes.fill((*seed)++);
            return bytes;
        }};
    wsse::TokenOptions options;
    options.passwordType = wsse::PasswordType::digest;
    const auto security = wsse::makeUsernameTokenHeader("admin", "secret", options, sources);
    const DataQueryParams params;
    for (int call = 0; call < 2; ++call) {
        // Queued inside the loop, because each call empties the list. It is the same header object
        // both times.
        soapHeadersOf(service)->send(security);
        service->test(&params);
    }
    const auto bodies = server.postBodies();
    ASSERT_EQ(bodies.size(), 2U);
    // Made once when built, then renewed before each request.
    EXPECT_THAT(bodies[0], HasSubstr(">AQEBAQEBAQEBAQEBAQEBAQ==</NS1:Nonce>"));
    EXPECT_THAT(bodies[0], HasSubstr(">1970-01-01T00:00:01Z</NS2:Created>"));
    EXPECT_THAT(bodies[1], HasSubstr(">AgICAgICAgICAgICAgICAg==</NS1:Nonce>"));
    EXPECT_THAT(bodies[1], HasSubstr(">1970-01-01T00:00:02Z</NS2:Created>"));
}

TEST(ProxyTest, FailedExchangeEmptiesTheOutgoingListAndTheNextCallSucceeds) {
    // Nothing listens on this port, so the connection itself fails.
    const std::string deadUrl =
        "http://127.0.0.1:" + std::to_string(testsupport::RawHttpServer::unusedPort()) +
        std::string(dataquery::servicePath);
    auto proxy = std::make_shared<HttpServiceProxy>();
    auto service = createDataQueryServiceProxy(false, deadUrl, proxy);
    auto headers = soapHeadersOf(service);
    headers->send(wsse::makeUsernameTokenHeader("admin", "secret"));
    EXPECT_THAT(messageOf([&] { service->test(nullptr); }),
                HasSubstr(" - URL:" + deadUrl + " - SOAPAction:\"\""));
    // The exchange was attempted, so the header is used up even though no answer came. A failure
    // before the exchange keeps it, as a later test shows.
    EXPECT_EQ(headers->sendCount(), 0U);

    SoapTestServer server;
    // The same service object is pointed to a live server, which shows that the failed call left
    // no state that blocks the next one.
    proxy->setUrl(server.endpointUrl());
    EXPECT_NE(service->test(nullptr), nullptr);
}

// The answer to a send repeated after a refusal is decoded alone, by a reader of its own.
TEST(ProxyTest, ARepeatedSendDecodesTheLastAnswer) {
    using testsupport::RawHttpServer;
    // The refused answer carries a broken XML fragment. If its bytes reached the reader of the
    // second answer, decoding would fail instead of giving two rows.
    RawHttpServer server({RawHttpServer::status(401, "Unauthorized", "<half"),
                          RawHttpServer::ok(testsupport::fixtureBody("first-2rows.http"))});
    auto proxy = std::make_shared<HttpServiceProxy>();
    int asked = 0;
    proxy->transport().resolveSendFailure = [&asked](const soap::SendFailure&,
                                                     soap::TransportOptions&) {
        // Only the first failure is answered with a retry. Any later one proceeds, so an
        // unexpected failure cannot make the test repeat forever.
        return ++asked == 1 ? soap::SendResolution::Retry : soap::SendResolution::Proceed;
    };
    auto service = createDataQueryServiceProxy(false, server.url(), proxy);
    const auto result = service->first("Q", nullptr, 10, false);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->rows.size(), 2U);
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST(ProxyTest, FailureBeforeTheExchangeKeepsTheOutgoingList) {
    // In WSDL mode the address is a file that does not exist. The factory accepts it, and the
    // error comes only with the first call.
    auto service = createDataQueryServiceProxy(true, testing::TempDir() + "absent.wsdl");
    auto headers = soapHeadersOf(service);
    headers->send(wsse::makeUsernameTokenHeader("admin", "secret"));
    EXPECT_THAT(messageOf([&] { service->test(nullptr); }),
                HasSubstr("Unable to load WSDL File/Location: "));
    // Nothing was sent, so the queued header stays for a later attempt.
    EXPECT_EQ(headers->sendCount(), 1U);
}

TEST(ProxyLifetimeTest, HeaderListKeepsTheProxyAliveAndResultsOutliveIt) {
    SoapTestServer server;
    auto service = createDataQueryServiceProxy(false, server.endpointUrl());
    // A weak pointer watches the proxy without keeping it alive, so expired() tells when the last
    // owner has gone.
    std::weak_ptr<dataquery::DataQueryService> watch = service;
    auto result = service->test(nullptr);
    auto headers = soapHeadersOf(service);
    service.reset();
    // The header list shares ownership of the proxy: releasing the service alone does not destroy
    // it.
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(headers->sendCount(), 0U);
    headers.reset();
    EXPECT_TRUE(watch.expired());
    ASSERT_NE(result, nullptr);
    // The result owns its rows independently, so they stay readable after the proxy is destroyed.
    ASSERT_EQ(result->rows.size(), 2U);
    EXPECT_TRUE(result->successful);
}

TEST(ProxyFactoryTest, EmptyAddressSelectsTheDefaults) {
    const auto& settings = dataquery::contractSettings();
    auto urlProxy = std::make_shared<HttpServiceProxy>();
    // The returned service is not needed, since the settings are read from the proxy passed in.
    createDataQueryServiceProxy(false, {}, urlProxy);
    EXPECT_EQ(urlProxy->url(), settings.defaultEndpointUrl());
    EXPECT_EQ(urlProxy->wsdlLocation(), "");

    auto wsdlProxy = std::make_shared<HttpServiceProxy>();
    createDataQueryServiceProxy(true, {}, wsdlProxy);
    // The URL stays empty in WSDL mode: the endpoint is taken from the description when a call is
    // made.
    EXPECT_EQ(wsdlProxy->url(), "");
    EXPECT_EQ(wsdlProxy->wsdlLocation(), settings.defaultWsdlUrl());
    EXPECT_EQ(wsdlProxy->service(), "DataQueryServiceService");
    EXPECT_EQ(wsdlProxy->port(), "DataQueryService");
}

TEST(ProxyFactoryTest, RefusesAnAddressThatIsNotHttp) {
    EXPECT_EQ(messageOf([] { createDataQueryServiceProxy(false, "ftp://127.0.0.1/x"); }),
              "Invalid url 'ftp://127.0.0.1/x' - only supports 'http' and 'https' schemes");
}

TEST(ProxyFactoryTest, UnregisteredInterfaceIsNotSupportedAndAGivenProxySurvives) {
    // Declared before the proxy and so destroyed after it.
    soap::InterfaceRegistry empty;
    auto proxy = std::make_shared<HttpServiceProxy>(empty);
    EXPECT_EQ(messageOf([&] { createDataQueryServiceProxy(false, {}, proxy); }),
              "Interface not supported");
    // The failed factory call must leave no reference behind; the caller's pointer is again the
    // only owner.
    EXPECT_EQ(proxy.use_count(), 1);
    EXPECT_EQ(proxy->boundInterface(), nullptr);
}

TEST(ProxyWsdlTest, CallsTheAddressOfTheServedDescriptionLoadingItOnce) {
    SoapTestServer server;
    // The description must name the port the server actually got, so it is made after the server
    // has started and before the first call.
    server.serveWsdl(testsupport::wsdlForPort(server.port()));
    // The blanks around the address are deliberate: it has to work as if they were not there.
    auto service = createDataQueryServiceProxy(true, "  " + server.endpointUrl() + "?wsdl ");
    EXPECT_NE(service->test(nullptr), nullptr);
    EXPECT_NE(service->test(nullptr), nullptr);
    // Two calls but one GET, so the description is kept after the first load.
    EXPECT_EQ(server.getCount(), 1);
    ASSERT_EQ(server.postBodies().size(), 2U);
    EXPECT_THAT(server.postBodies()[0], HasSubstr("=\"http://dataquery.webtier.brelvo.com\""));
}

TEST(ProxyWsdlTest, NeitherUrlNorDescriptionIsAnError) {
    auto proxy = std::make_shared<HttpServiceProxy>();
    auto service = createDataQueryServiceProxy(false, {}, proxy);
    // With an empty address the factory fills in the default endpoint, so both settings are
    // cleared here to reach the error.
    proxy->setWsdlLocation("");
    proxy->setUrl("");
    EXPECT_EQ(messageOf([&] { service->test(nullptr); }),
              "No WSDL or URL property was set in the HttpServiceProxy component. You must set "
              "the WSDL or URL property before invoking the Web Service");
}

// The peer's description with one change, read from a file, with `service` and `port` as set.
struct WsdlErrorCase {
    std::string name;
    std::string from, to;  // text replaced in the peer's description; "*": all of it
    std::string service, port;
    std::string expected;  // "%s" stands for the location
};

class ProxyWsdlErrorTest : public testing::TestWithParam<WsdlErrorCase> {};

TEST_P(ProxyWsdlErrorTest, FailsBeforeSending) {
    const WsdlErrorCase& c = GetParam();
    std::string text = testsupport::readFixture("DataQueryService.wsdl");
    // The star replaces the whole description, an empty search text leaves it unchanged, and
    // anything else replaces the first match.
    if (c.from == "*") {
        text = c.to;
    } else if (!c.from.empty()) {
        // If the fixture no longer contains the text, find gives npos and replace throws
        // std::out_of_range. The case then fails here instead of testing an unchanged description.
        text.replace(text.find(c.from), c.from.size(), c.to);
    }
    // The case name in the file name keeps cases apart when they run at the same time.
    const std::string location = testing::TempDir() + "proxy_" + c.name + ".wsdl";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the proxy reads it. Binary mode keeps the line breaks as they are.
    std::ofstream(location, std::ios::binary) << text;

    auto proxy = std::make_shared<HttpServiceProxy>();
    auto service = createDataQueryServiceProxy(true, location, proxy);
    // Set after the factory call, because in WSDL mode the factory has already filled in the
    // default service and port.
    proxy->setService(c.service);
    proxy->setPort(c.port);
    std::string expected = c.expected;
    if (const auto at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, location);
    EXPECT_EQ(messageOf([&] { service->test(nullptr); }), expected);
    std::remove(location.c_str());
}

// Must match the address in the fixture character for character, since several cases search for
// it. It is defined ahead of the cases because they use it during static initialisation.
const std::string peerAddress = "http://127.0.0.1:9080/BrelvoWebTier/services/DataQueryService";
// The line breaks are written as character references because a parser turns raw ones in attribute
// values into blanks; a reference yields the real control character. The soapAction case includes
// the following input line in its search text so that it changes the operation test and no other.
// Cases with empty service and port still get as far as checking the address.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyWsdlErrorTest,
    testing::Values(
        WsdlErrorCase{
            "unknownService", "", "", "Other", "DataQueryService",
            "Unable to retrieve the URL endpoint for Service/Port 'Other'/'DataQueryService' "
            "from WSDL '%s'"},
        WsdlErrorCase{"noAddress", "<wsdlsoap:address location=\"" + peerAddress + "\"/>", "",
                      "DataQueryServiceService", "DataQueryService",
                      "Unable to retrieve the URL endpoint for Service/Port "
                      "'DataQueryServiceService'/'DataQueryService' from WSDL '%s'"},
        WsdlErrorCase{"ftpAddress", peerAddress, "ftp://127.0.0.1/x", "", "",
                      "Invalid url 'ftp://127.0.0.1/x' - only supports 'http' and 'https' schemes"},
        WsdlErrorCase{"addressWithLineBreak", peerAddress, peerAddress + "&#13;&#10;X-Injected: 1",
                      "", "",
                      "The endpoint address for Service/Port ''/'' in WSDL '%s' contains control "
                      "characters"},
        WsdlErrorCase{
            "actionWithLineBreak",
            "<wsdlsoap:operation soapAction=\"\"/>\n   <wsdl:input name=\"testRequest\">",
            "<wsdlsoap:operation soapAction=\"a&#10;X: 1\"/>\n   <wsdl:input name=\"testRequest\">",
            "", "", "The SOAPAction for operation 'test' in WSDL '%s' contains control characters"},
        WsdlErrorCase{"notXml", "</wsdl:definitions>", "", "", "",
                      "Invalid WSDL document '%s' - Please verify the location and content!\r\n"
                      "Error: Start-end tags mismatch"},
        WsdlErrorCase{"empty", "*", "", "", "", "Empty document"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
