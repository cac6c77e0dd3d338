/*
 * Compares recorded requests with fixed fragments of XML by plain text search, without parsing
 * them. The checks run in order and the first mismatch is returned as a short text, so an empty
 * string means that all of them passed. The count is checked first, because everything after it
 * indexes requests 0 and 1.
 */
#include "test_action_check.h"

namespace shelltest {

std::string securityHeaderOf(const std::string& envelope) {
    const auto begin = envelope.find("<SOAP-ENV:Header");
    const auto end = envelope.find("</SOAP-ENV:Header>");
    if (begin == std::string::npos || end == std::string::npos) return {};
    // The result runs from the opening tag up to, but not including, the closing one.
    return envelope.substr(begin, end - begin);
}

std::string testActionRequestProblem(const std::vector<Request>& requests, const std::string& user,
                                     const std::string& password) {
    if (requests.size() != 2) return std::to_string(requests.size()) + " requests instead of 2";
    if (requests[0].operation != "test" || requests[1].operation != "first") {
        return "operations " + requests[0].operation + ", " + requests[1].operation;
    }
    // Each pair holds the index of a request and a fragment its body must contain; their order
    // within the body doesn't matter.
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, R"(<firm xsi:type="xsd:int">0</firm>)"},
        {0, R"(<period xsi:type="xsd:int">0</period>)"},
        {1, R"(<firm xsi:type="xsd:int">1</firm>)"},
        {1, R"(<period xsi:type="xsd:int">1</period>)"},
        {1, R"(<queryName xsi:type="xsd:string">KTRVItemBrowser</queryName>)"},
        {1, R"(<maxCount xsi:type="xsd:int">10</maxCount>)"},
        {1, R"(<reverse xsi:type="xsd:boolean">false</reverse>)"},
    };
    for (const auto& [index, part] : expected) {
        if (requests[index].body.find(part) == std::string::npos) {
            return "request " + std::to_string(index) + " lacks " + part;
        }
    }
    const std::string header = securityHeaderOf(requests[0].body);
    if (header.find(">" + user + "</NS1:Username>") == std::string::npos) return "user name";
    if (header.find("#PasswordText\">" + password + "</NS1:Password>") == std::string::npos) {
        return "password element";
    }
    if (header.find("mustUnderstand") != std::string::npos) return "mustUnderstand is set";
    // Compared character by character, so the checks made on the first header hold for the second
    // as well.
    if (securityHeaderOf(requests[1].body) != header) return "the two Security headers differ";
    return {};
}

}  // namespace shelltest
