// A request with a value the mock cannot read gets a fault that names the element: its
// local name, and its path when it lies deeper than the value's own children.
#include <gtest/gtest.h>

#include "mock/service.h"
#include "mock_test_support.h"

namespace {

using namespace mocktest;

// The params record of requestEnvelope holds `firm` and `period`; `content` takes firm's place.
const std::string firmElement = R"(<firm xsi:type="xsd:int">1</firm>)";

// Puts unreadable values into a stock request, sends it to the mock and compares the complete
// fault text, so that the wording and the path to the element are both fixed. withParams() swaps
// elements into the params record and can add others at the end of the Body, cases() pairs such
// requests with their texts, and the test runs them in turn against one mock. The swap throws when
// its marker is missing, so a case cannot run on a request that was left unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::invalid_argument("no '" + from + "' in the request");
    return text.replace(at, from.size(), to);
}

// `body` goes in as the last content of the Body, outside the params record, which is where
// InAReferredRecord puts the element with the id that its href names.
std::string withParams(const std::string& content, const std::string& body = "") {
    // firmElement has to match the text written by requestEnvelope character for character, or the
    // swap throws.
    std::string request = replaced(requestEnvelope("test", ""), firmElement, content);
    return body.empty() ? request
                        : replaced(request, "</SOAP-ENV:Body>", body + "</SOAP-ENV:Body>");
}

struct Case {
    const char* name;
    std::string request;
    // Compared whole, including the cut of long values: 100 nines are quoted as 40 and "...".
    // After 39 ASCII bytes, a two-byte character would take bytes 40 and 41, so the cut moves back
    // to 39 and does not split it.
    std::string faultstring;
};

const std::string params = "the parameter 'params' cannot be read: ";
// Fits both wordings: "holds no value where ... belongs" for an empty, blank or nil element, and
// "which is not ..." for a text that cannot be read.
const std::string aBoolean = "a boolean (true, false, 1 or 0)";
const std::string unpaired =
    "Unpaired surrogate U+D83D in a character reference: a character beyond U+FFFF is written "
    "as a high surrogate followed by a low one";

// An element directly in params is given by its name alone, a deeper one also by its path from
// params. An array item appears as the array's name with an index counted from 1, so the bad id in
// the second item is at filters[2]/id. A record reached through an href has the path of the
// element that refers to it, not of the place where it stands. In FirstOfTwo the period is
// unreadable too, but the fault names just the first bad element.
std::vector<Case> cases() {
    return {
        // As a SOAP library writes a params record made with nothing set.
        {"EmptyBoolean", withParams(R"(<disableAllLinks xsi:type="xsd:boolean"/>)"),
         params + "the element 'disableAllLinks' holds no value where " + aBoolean + " belongs"},
        {"NilBoolean", withParams(R"(<noJoins xsi:type="xsd:boolean" xsi:nil="true"/>)"),
         params + "the element 'noJoins' holds no value where " + aBoolean + " belongs"},
        {"BlankBoolean", withParams("<onlyKeys> \n </onlyKeys>"),
         params + "the element 'onlyKeys' holds no value where " + aBoolean + " belongs"},
        {"WordForABoolean", withParams("<onlyKeys>yes</onlyKeys>"),
         params + "the element 'onlyKeys' holds 'yes', which is not " + aBoolean},
        {"EmptyInteger", withParams(R"(<firm xsi:type="xsd:int"></firm>)"),
         params + "the element 'firm' holds no value where an integer belongs"},
        {"LongTextForAnInteger", withParams("<firm>" + std::string(100, '9') + "</firm>"),
         params + "the element 'firm' holds '" + std::string(40, '9') +
             "...', which is not an integer"},
        // Cut where a character starts: 39 ASCII bytes, then two-byte characters.
        {"LongTextCutBeforeACharacter",
         withParams("<firm>" + std::string(39, 'x') + "\xC3\xA9\xC3\xA9</firm>"),
         params + "the element 'firm' holds '" + std::string(39, 'x') +
             "...', which is not an integer"},
        {"FirstOfTwo", withParams("<disableAllTerms>no</disableAllTerms><period>x</period>"),
         params + "the element 'disableAllTerms' holds 'no', which is not " + aBoolean},
        {"InANestedRecord",
         withParams("<mainTableParams><disableAllColumns>maybe</disableAllColumns>"
                    "</mainTableParams>"),
         params +
             "the element 'disableAllColumns' at params/mainTableParams/disableAllColumns "
             "holds 'maybe', which is not " +
             aBoolean},
        {"InAReferredRecord",
         withParams(R"(<mainTableParams href="#9"/>)", R"(<NS3:DataQueryTableParams id="9">)"
                                                       "<orderDescending>down</orderDescending>"
                                                       "</NS3:DataQueryTableParams>"),
         params +
             "the element 'orderDescending' at params/mainTableParams/orderDescending "
             "holds 'down', which is not " +
             aBoolean},
        {"InAnArrayItem",
         withParams("<browserFilters><browserName>b</browserName>"
                    R"(<filters SOAP-ENC:arrayType="NS3:item[2]">)"
                    "<item><id>1</id></item><item><id>two</id></item></filters></browserFilters>"),
         params + "the element 'id' at params/browserFilters/filters[2]/id holds 'two', which "
                  "is not an integer"},
        // The wire name, not the property's own.
        {"RenamedProperty",
         withParams(R"(<columnFilters SOAP-ENC:arrayType="NS3:item[1]">)"
                    "<item><operator>equals</operator></item></columnFilters>"),
         params + "the element 'operator' at params/columnFilters[1]/operator holds 'equals', "
                  "which is not an integer"},
        {"SurrogateInParams",
         withParams(R"(<customization xsi:type="xsd:string">&#xD83D;</customization>)"),
         params + "the element 'customization': " + unpaired},
        // A scalar parameter is its own element: the parameter is named.
        {"SurrogateInAParameter", requestEnvelope("first", "<queryName>&#xD83D;</queryName>"),
         "the parameter 'queryName' cannot be read: " + unpaired},
        {"SurrogateInTheUserName",
         replaced(requestEnvelope("test", ""), ">admin<", ">admin&#xD83D;<"),
         "the UsernameToken cannot be read: the element 'Username': " + unpaired},
    };
}

TEST(UnreadableElement, TheFaultNamesTheElement) {
    SampleMock mock;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const mock::Answer answer = mock.service->handle(c.request);
        EXPECT_EQ(answer.status, 500) << answer.body;
        const auto [code, text] = decodeFault(answer.body);
        // The same code holds for the unreadable user name: it counts as a malformed request, not
        // as a failed login.
        EXPECT_EQ(code, "soapenv:Client");
        EXPECT_EQ(text, c.faultstring);
        // Also checks the table itself: a row that expected an empty pair of quotes would pass the
        // comparison above but fail here.
        EXPECT_EQ(text.find("''"), std::string::npos) << text;
    }
}

}  // namespace
