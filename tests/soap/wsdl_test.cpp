// Reading the peer's service description: selection of service and port, what a
// binding gives an operation, and the load errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "soap/errors.h"
#include "soap/http_transport.h"
#include "soap/wsdl_document.h"
#include "support/fixtures.h"
#include "support/raw_http_server.h"

namespace {

using soap::SoapError;
using soap::WsdlDocument;

const std::string peerAddress = "http://127.0.0.1:9080/BrelvoWebTier/services/DataQueryService";
const std::string serviceNamespace = "http://dataquery.webtier.brelvo.com";

std::string fixtureWsdl() {
    return testsupport::readFixture("DataQueryService.wsdl");
}

// Turns a thrown SoapError into its text so that tests can compare it. Any other exception type
// passes through and fails the test, and an action that throws nothing gives "(no error)", which
// matches none of the expected messages.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SoapError& e) {
        return e.what();
    }
    return "(no error)";
}

struct SelectionCase {
    std::string service, port, address;
};

class WsdlSelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(WsdlSelectionTest, FindsTheAddressOfTheChosenPort) {
    const WsdlDocument wsdl(fixtureWsdl(), "peer.wsdl");
    EXPECT_EQ(wsdl.bindingFor(GetParam().service, GetParam().port, "test").address,
              GetParam().address);
}

// An empty expected address stands for a selection that found nothing: a wrong name raises no
// exception, and a right port under a wrong service still gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, WsdlSelectionTest,
    testing::Values(SelectionCase{"DataQueryServiceService", "DataQueryService", peerAddress},
                    SelectionCase{"", "", peerAddress},  // the only service and port
                    SelectionCase{"OtherService", "DataQueryService", ""},
                    SelectionCase{"DataQueryServiceService", "OtherPort", ""}));

TEST(WsdlDocumentTest, BindingGivesActionAndInputNamespaceOfEachOperation) {
    const WsdlDocument wsdl(fixtureWsdl(), "peer.wsdl");
    for (const char* operation : {"test", "first", "getBrowserQueryInfo"}) {
        const soap::WsdlBinding binding =
            wsdl.bindingFor("DataQueryServiceService", "DataQueryService", operation);
        // An action that is present but empty must stay distinct from no action at all, which is
        // what the unknown operation below gets. The assertion stops the test before an empty
        // optional is dereferenced.
        ASSERT_TRUE(binding.soapAction.has_value()) << operation;
        EXPECT_EQ(*binding.soapAction, "") << operation;
        EXPECT_EQ(binding.operationNamespace, serviceNamespace) << operation;
    }
    // Empty names still select the only service and port, so the operation is the only part left
    // unresolved.
    const soap::WsdlBinding unknown = wsdl.bindingFor("", "", "noSuchOperation");
    EXPECT_FALSE(unknown.soapAction.has_value());
    EXPECT_EQ(unknown.operationNamespace, "");
}

TEST(WsdlDocumentTest, SeveralServicesWithoutANameSelectNone) {
    std::string twoServices = fixtureWsdl();
    const auto serviceStart = twoServices.find("<wsdl:service");
    // The 15 is the length of the closing tag, so the range covers the whole element and the copy
    // lands right behind it. Both services then carry the same name, port and address.
    const auto serviceEnd = twoServices.find("</wsdl:service>") + 15;
    const std::string copy = twoServices.substr(serviceStart, serviceEnd - serviceStart);
    twoServices.insert(serviceEnd, copy);
    const WsdlDocument wsdl(twoServices, "two.wsdl");
    // A port name alone does not decide between two services. Once the service is named, its
    // single port is found without a name.
    EXPECT_EQ(wsdl.bindingFor("", "DataQueryService", "test").address, "");
    EXPECT_EQ(wsdl.bindingFor("DataQueryServiceService", "", "test").address, peerAddress);
}

TEST(WsdlDocumentTest, RefusesEmptyAndMalformedDocuments) {
    EXPECT_EQ(errorOf([] { WsdlDocument("", "a.wsdl"); }), "Empty document");
    const std::string message = errorOf([] { WsdlDocument("<definitions>", "b.wsdl"); });
    EXPECT_EQ(message.rfind("Invalid WSDL document 'b.wsdl' - Please verify the location and "
                            "content!\r\nError: ",
                            0),
              0U)
        << message;
}

TEST(WsdlLoadTest, ReadsALocalFileWithSurroundingBlanks) {
    const std::string path = testing::TempDir() + "wsdl_load_test.wsdl";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read. Binary mode keeps the line ends, since the text must come back unchanged.
    std::ofstream(path, std::ios::binary) << fixtureWsdl();
    EXPECT_EQ(soap::loadWsdlText("  " + path + " ", soap::TransportOptions()), fixtureWsdl());
    std::remove(path.c_str());
}

TEST(WsdlLoadTest, FetchesOverHttpInAnyLetterCase) {
    testsupport::RawHttpServer server({testsupport::RawHttpServer::ok(fixtureWsdl())});
    std::string location = server.url("/service?wsdl");
    // Overwrites the four letters of the scheme, so the location must still be taken as a URL and
    // not as a file path.
    location.replace(0, 4, "HTTP");
    EXPECT_EQ(soap::loadWsdlText(location, soap::TransportOptions()), fixtureWsdl());
    EXPECT_EQ(server.requests().at(0).rfind("GET /service?wsdl HTTP/1.1\r\n", 0), 0U);
}

TEST(WsdlLoadTest, ReportsWhyItCouldNotLoad) {
    const std::string missing = testing::TempDir() + "no-such-description.wsdl";
    EXPECT_EQ(
        errorOf([&] { soap::loadWsdlText(missing, soap::TransportOptions()); }),
        "Unable to load WSDL File/Location: " + missing + ".  Error [No such file or directory]");

    testsupport::RawHttpServer server({testsupport::RawHttpServer::status(404, "Not Found")});
    const std::string url = server.url("/service?wsdl");
    EXPECT_EQ(
        errorOf([&] { soap::loadWsdlText(url, soap::TransportOptions()); }),
        "Unable to load WSDL File/Location: " + url + ".  Error [Not Found (404) - '" + url + "']");
}

// A description is a few kilobytes; a peer or a path that gives without end is cut short.
TEST(WsdlLoadTest, RefusesADescriptionLargerThanTheLimit) {
    const std::string tooLarge(soap::maxWsdlSize + 1, ' ');
    const std::string limit = std::to_string(soap::maxWsdlSize) + " bytes";

    const std::string path = testing::TempDir() + "wsdl_too_large.wsdl";
    std::ofstream(path, std::ios::binary) << tooLarge;
    EXPECT_EQ(errorOf([&] { soap::loadWsdlText(path, soap::TransportOptions()); }),
              "Unable to load WSDL File/Location: " + path +
                  ".  Error [The description is larger than " + limit + "]");
    std::remove(path.c_str());

    testsupport::RawHttpServer server({testsupport::RawHttpServer::ok(tooLarge)});
    const std::string message =
        errorOf([&] { soap::loadWsdlText(server.url("/service?wsdl"), soap::TransportOptions()); });
    // Over HTTP the refusal comes in the wording of the response limit, with maxWsdlSize as the
    // figure in force although the options passed are the defaults. Only that part of the message
    // is checked.
    EXPECT_NE(message.find("Response larger than maxResponseSize (" + limit + ")"),
              std::string::npos)
        << message;
}

// No WsdlDocument is built by this test, so loadWsdlText itself must report the empty text, in the
// same words the constructor uses.
TEST(WsdlLoadTest, EmptyAnswerIsAnEmptyDocument) {
    testsupport::RawHttpServer server({testsupport::RawHttpServer::ok("")});
    EXPECT_EQ(errorOf([&] { soap::loadWsdlText(server.url(), soap::TransportOptions()); }),
              "Empty document");
}

}  // namespace
