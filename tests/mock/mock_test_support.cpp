/*
 * Builds the SOAP requests that the tests send and turns the answers back into records with the
 * response reader. Decoding relies on the registrations of registerTypes(), which constructing a
 * SampleMock performs. That constructor then writes the sample database, opens the store on it and
 * hands the store to the service, an order in which each step needs the one before.
 */
#include "mock_test_support.h"

#include <unistd.h>

#include <pugixml.hpp>
#include <stdexcept>

#include "dataquery/registrations.h"
#include "mock/sample_data.h"
#include "soap/response_reader.h"
#include "wsse/registration.h"

namespace mocktest {

namespace {

const std::string encoding =
    R"(SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/")";

// The result of a response as the client reads it.
std::shared_ptr<soap::Remotable> decode(const std::string& response, dataquery::Operation op) {
    soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                dataquery::DataQueryService::interfaceInfo,
                                dataquery::DataQueryService::operation(op));
    return reader.read(response);
}

}  // namespace

void registerTypes() {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
}

std::string requestEnvelope(const std::string& operation, const std::string& parameters,
                            const std::string* user, const std::string* password) {
    // The texts are joined as they are, so a value holding & or < has to arrive already escaped.
    std::string out =
        R"(<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
        R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)";
    // A null user leaves the whole header out. A null password beside a user still writes the
    // Password element, with no text in it.
    if (user != nullptr) {
        out +=
            "<SOAP-ENV:Header " + encoding +
            R"( xmlns:NS1="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">)"
            R"(<NS1:Security xsi:type="NS1:Security"><NS1:UsernameToken xsi:type="NS1:UsernameToken" Id="">)"
            R"(<NS1:Username xsi:type="NS1:Username">)" +
            *user +
            R"(</NS1:Username><NS1:Password xsi:type="NS1:Password" Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText">)" +
            (password != nullptr ? *password : std::string()) +
            "</NS1:Password></NS1:UsernameToken></NS1:Security></SOAP-ENV:Header>";
    }
    // The params element is only a reference; the record it points to follows the operation
    // element as a sibling, so href "#5" and id "5" have to stay equal. The record carries just
    // firm 1 and period 1.
    out += "<SOAP-ENV:Body " + encoding + R"( xmlns:NS3="urn:dataquery.webtier.brelvo.com"><NS2:)" +
           operation + R"( xmlns:NS2="http://dataquery.webtier.brelvo.com">)" + parameters +
           R"(<params href="#5"/></NS2:)" + operation +
           R"(><NS3:DataQueryParams id="5" xsi:type="NS3:DataQueryParams">)"
           R"(<firm xsi:type="xsd:int">1</firm><period xsi:type="xsd:int">1</period>)"
           "</NS3:DataQueryParams></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

std::string stringParameter(const std::string& name, const std::string& value) {
    return "<" + name + " xsi:type=\"xsd:string\">" + value + "</" + name + ">";
}
std::string intParameter(const std::string& name, std::int32_t value) {
    return "<" + name + " xsi:type=\"xsd:int\">" + std::to_string(value) + "</" + name + ">";
}
std::string boolParameter(const std::string& name, bool value) {
    return "<" + name + " xsi:type=\"xsd:boolean\">" + (value ? "true" : "false") + "</" + name +
           ">";
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dq-mock-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string and holds
    // the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error_code a failed removal is reported here instead of thrown; an exception leaving
    // a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::shared_ptr<dataquery::DataQueryResult> decodeResult(const std::string& response) {
    // Operation::first serves for the other operations that answer rows too, such as next, search
    // and test. The cast is not checked at run time, so the response must hold this record type; a
    // null result stays null.
    return std::static_pointer_cast<dataquery::DataQueryResult>(
        decode(response, dataquery::Operation::first));
}
std::shared_ptr<dataquery::DataQueryCountResult> decodeCountResult(const std::string& response) {
    return std::static_pointer_cast<dataquery::DataQueryCountResult>(
        decode(response, dataquery::Operation::getRowCount));
}
std::shared_ptr<dataquery::DataQueryBrowserInfo> decodeBrowserInfo(const std::string& response) {
    return std::static_pointer_cast<dataquery::DataQueryBrowserInfo>(
        decode(response, dataquery::Operation::getBrowserQueryInfo));
}

std::pair<std::string, std::string> decodeFault(const std::string& response) {
    pugi::xml_document document;
    if (!document.load_string(response.c_str())) return {};
    // local-name() finds the fault whatever prefix the envelope uses. Without a fault the node is
    // null and child_value gives empty text, so both strings come back empty, as they do for a
    // response that does not parse.
    const pugi::xml_node fault = document.select_node("//*[local-name()='Fault']").node();
    return {fault.child_value("faultcode"), fault.child_value("faultstring")};
}

// Keeps the order of the rows, so comparing with a list of keys checks the order as well as the
// selection.
std::vector<std::int32_t> primaryKeys(const dataquery::DataQueryResult& result) {
    std::vector<std::int32_t> keys;
    for (const auto& row : result.rows) keys.push_back(row->primaryKey);
    return keys;
}

// The members are destroyed in reverse order, service, store, then folder, so the database file
// outlives the objects that use it.
SampleMock::SampleMock() {
    registerTypes();
    mock::createSampleDatabase(folder.path() / "sample.db");
    store = std::make_unique<mock::BrowserStore>(folder.path() / "sample.db");
    service = std::make_unique<mock::MockService>(*store, mock::Account{testUser, testPassword});
}

}  // namespace mocktest
