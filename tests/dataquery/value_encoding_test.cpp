// How records, arrays and nil values travel inside a request body, and how the
// reader builds records from response elements.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "dataquery/contract.h"
#include "soap/message_encoder.h"
#include "soap/response_reader.h"

namespace {

using namespace dataquery;

// Arguments go by position, in the order of the operation's parameters. A record is passed as a
// plain pointer, so the caller's object has to live until the request text has been built.
std::string requestOf(Operation op, std::vector<soap::Value> arguments) {
    soap::MessageEncoder encoder;
    soap::CallContext context{std::move(arguments), nullptr};
    return encoder.buildRequest(DataQueryService::interfaceInfo, DataQueryService::operation(op),
                                context, {});
}

std::string bodyOf(Operation op, std::vector<soap::Value> arguments) {
    const std::string request = requestOf(op, std::move(arguments));
    // The search leaves the tag open because Body may carry attributes; the cut ends before the
    // end tag. With no Body in the request, begin is npos and substr throws std::out_of_range.
    const auto begin = request.find("<SOAP-ENV:Body");
    return request.substr(begin, request.find("</SOAP-ENV:Body>") - begin);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An array is written in place, but its records only as references: the records themselves are
// written as elements of their own. The C++ class item2 travels as type item, and the member
// operator_ as operator.
TEST(ValueWriting, ArrayOfTwoElementRecordsAsReferencesAndItemElements) {
    DataQueryParams params;
    for (const char* name : {"A", "B"}) {
        auto filter = std::make_shared<item2>();
        filter->columnName = name;
        filter->operator_ = 3;
        params.columnFilters.push_back(filter);
    }
    const std::string body = bodyOf(Operation::test, {&params});
    EXPECT_TRUE(contains(
        body, R"(<columnFilters xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS3:item[2]">)"
              R"(<item href="#2"/><item href="#3"/></columnFilters>)"))
        << body;
    EXPECT_TRUE(contains(
        body,
        R"(<NS3:item id="2" xsi:type="NS3:item"><columnName xsi:type="xsd:string">A</columnName>)"
        R"(<operator xsi:type="xsd:int">3</operator>)"))
        << body;
    EXPECT_TRUE(contains(
        body,
        R"(<NS3:item id="3" xsi:type="NS3:item"><columnName xsi:type="xsd:string">B</columnName>)"));
}

// The same pointer pushed twice gets one number, 2, used by both hrefs, so no record is numbered
// 3.
TEST(ValueWriting, SharedRecordIsWrittenOnceAndBothReferencesPointAtIt) {
    DataQueryParams params;
    auto link = std::make_shared<item4>();
    link->tableAlias = "T";
    params.tableLinksParams.push_back(link);
    params.tableLinksParams.push_back(link);
    const std::string body = bodyOf(Operation::test, {&params});
    EXPECT_TRUE(contains(body, R"(<item href="#2"/><item href="#2"/>)")) << body;
    EXPECT_EQ(body.find(R"(id="2")"), body.rfind(R"(id="2")"));
    EXPECT_FALSE(contains(body, R"(id="3")"));
}

// The element for a record held by a property takes the property's name, while xsi:type names the
// class of the object actually stored: mainTableParams holds an item4 and is typed item.
TEST(ValueWriting, PropertyRecordNamedAfterPropertyWithSubclassType) {
    DataQueryParams params;
    params.mainTableParams = std::make_shared<item4>();  // a subclass of the declared class
    params.browserFilters = std::make_shared<DataQueryBrowserFilters>();
    auto value = std::make_shared<item>();
    value->type_ = "T&<\"x\"";
    params.browserFilters->filters.push_back(value);
    // A null entry keeps its place in the array as a nil item.
    params.browserFilters->filters.push_back(nullptr);
    const std::string body = bodyOf(Operation::test, {&params});
    // browserFilters first: its multi-reference element follows the params element.
    EXPECT_TRUE(contains(body, R"(<browserFilters href="#2"/>)")) << body;
    EXPECT_TRUE(
        contains(body, R"(<NS2:browserFilters id="2" xsi:type="NS2:DataQueryBrowserFilters">)"));
    EXPECT_TRUE(contains(body, R"(<item href="#3"/><item xsi:nil="true"/>)"));
    EXPECT_TRUE(contains(body, R"(<type xsi:type="xsd:string">T&amp;&lt;"x"</type>)")) << body;
    // Numbers are given depth first: browserFilters is 2, the filter inside it 3, and only then
    // mainTableParams 4.
    EXPECT_TRUE(contains(body, R"(<NS2:mainTableParams id="4" xsi:type="NS3:item">)")) << body;
}

TEST(ValueWriting, NilParamsAndTextThatSurvivesParsing) {
    // An XML parser turns a raw carriage return and line feed into a line feed alone, so the \r
    // comes back only if it was written as a character reference.
    const std::string text = "a&b<c>\"d\"\te\r\nf";
    const std::string request =
        requestOf(Operation::first,
                  {std::string_view(text), static_cast<const soap::Remotable*>(nullptr), -5, true});
    const std::string body = request;
    EXPECT_TRUE(contains(body, R"(<params xsi:nil="true"/>)"));
    EXPECT_TRUE(contains(body, R"(<maxCount xsi:type="xsd:int">-5</maxCount>)"));
    EXPECT_TRUE(contains(body, R"(<reverse xsi:type="xsd:boolean">true</reverse>)"));
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(request.c_str()));
    // The path is Envelope, Body, call element; Body is the first child because requestOf passes
    // no headers.
    EXPECT_EQ(parsed.document_element().first_child().first_child().child("queryName").text().get(),
              text);
}

// Records read from response elements.
std::shared_ptr<DataQueryResult> read(const std::string& elements) {
    // The return value is only a reference to "#r", so the elements passed in must include one
    // with id "r", which is read as the result. The prefix t is bound for use in xsi:type.
    const std::string body =
        R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:t="urn:dataquery.webtier.brelvo.com">)"
        R"(<e:Body><r><return href="#r"/></r>)" +
        elements + "</e:Body></e:Envelope>";
    soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                DataQueryService::interfaceInfo,
                                DataQueryService::operation(Operation::first));
    return std::static_pointer_cast<DataQueryResult>(reader.read(body));
}

// The declared 10 is ignored: three i elements give three entries. The comment and the loose text
// between them are skipped, nil gives null, and an empty element gives a record with default
// values.
TEST(ValueReading, ArraySizeComesFromChildrenNotDeclaration) {
    const auto result = read(
        R"(<m id="r"><rows SOAP-ENC:arrayType="t:DataQueryResultRow[10]" xmlns:SOAP-ENC="x">)"
        R"(<i><primaryKey>1</primaryKey></i><!-- c --><i xsi:nil="true"/>text<i/></rows></m>)");
    ASSERT_EQ(result->rows.size(), 3U);
    EXPECT_EQ(result->rows[0]->primaryKey, 1);
    EXPECT_FALSE(result->rows[1]);
    EXPECT_EQ(result->rows[2]->primaryKey, 0);
}

// An xsi:type that does not fit raises no error: t:Nothing is unknown and DataQueryResult is no
// row, so both entries become item7.
TEST(ValueReading, UnrelatedOrUnknownTypeGivesDeclaredClass) {
    const auto result =
        read(R"(<m id="r" xsi:type="t:DataQueryCountResult"><rows>)"
             R"(<i xsi:type="t:Nothing"/><i xsi:type="t:DataQueryResult"/></rows></m>)");
    ASSERT_TRUE(result);
    EXPECT_EQ(&result->typeInfo(), &DataQueryResult::staticType);
    EXPECT_EQ(&result->rows[0]->typeInfo(), &item7::staticType);
    EXPECT_EQ(&result->rows[1]->typeInfo(), &item7::staticType);
}

// Element names are matched exactly, unlike ids, so ErrorMessage is passed over without an error;
// the namespace is not looked at.
TEST(ValueReading, NamesMatchWithLetterCaseAndAnyNamespace) {
    const auto result = read(R"(<m id="r"><ErrorMessage>no</ErrorMessage>)"
                             R"(<x:successful xmlns:x="urn:else">true</x:successful></m>)");
    EXPECT_EQ(result->errorMessage, "");
    EXPECT_TRUE(result->successful);
}

// Strings and integers take nil as their empty value, written as "true" or "1"; a nil boolean
// raises an error instead.
TEST(ValueReading, NilScalarsReadAsZeroAndEmpty) {
    const auto result = read(
        R"(<m id="r"><errorMessage xsi:nil="true"/><rows><i><primaryKey xsi:nil="1"/></i></rows></m>)");
    EXPECT_EQ(result->errorMessage, "");
    EXPECT_EQ(result->rows[0]->primaryKey, 0);
}

// Older encoders write the 1999 or 2000 schema-instance namespace: nil there is nil too.
TEST(ValueReading, NilInEveryInstanceNamespace) {
    // The prefix o is bound to an unrelated namespace, so o:nil is an ordinary attribute and the
    // second row is built.
    const std::string namespaces =
        R"( xmlns:a="http://www.w3.org/1999/XMLSchema-instance")"
        R"( xmlns:b="http://www.w3.org/2000/10/XMLSchema-instance" xmlns:o="urn:other")";
    const auto result =
        read(R"(<m id="r")" + namespaces +
             R"(><errorMessage a:nil="true">x</errorMessage><rows><i b:nil="1"/><i o:nil="true"/>)"
             R"(</rows></m>)");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errorMessage, "");
    ASSERT_EQ(result->rows.size(), 2U);
    EXPECT_FALSE(result->rows[0]);
    EXPECT_TRUE(result->rows[1]);
}

TEST(ValueReading, NonAsciiTextSentAsCharacterReferences) {
    // The peer sends non-ASCII text as character references, typed soapenc:string.
    const auto result = read(
        R"(<m id="r"><errorMessage xsi:type="soapenc:string" )"
        R"(xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">Caf&#xe9; &#8364;5 &#x1F600;</errorMessage></m>)");
    // The literal is split after \xAC because a hex escape takes in all the hex digits that
    // follow, and the 5 would become part of it.
    EXPECT_EQ(result->errorMessage,
              "Caf\xC3\xA9 \xE2\x82\xAC"
              "5 \xF0\x9F\x98\x80");
}

// Once a child element is present the value is XML, so the ampersand stays escaped; in text alone
// it would be read as a plain one.
TEST(ValueReading, TextWithChildElementsReadsAsTheirXml) {
    const auto result = read(R"(<m id="r"><errorMessage>a<b x="1">c&amp;</b></errorMessage></m>)");
    EXPECT_EQ(result->errorMessage, R"(a<b x="1">c&amp;</b>)");
}

// Pointers are compared, not contents: all three rows are one object, and "#ROW" reaches it too
// since ids ignore letter case.
TEST(ValueReading, RepeatedReferencesShareOneRecord) {
    const auto result =
        read(R"(<m id="r"><rows><i href="#row"/><i href="#row"/><i href="#ROW"/></rows></m>)"
             R"(<row id="row"><primaryKey>9</primaryKey></row>)");
    ASSERT_EQ(result->rows.size(), 3U);
    EXPECT_EQ(result->rows[0], result->rows[1]);
    EXPECT_EQ(result->rows[0], result->rows[2]);
    EXPECT_EQ(result->rows[0]->primaryKey, 9);
}

TEST(ValueReading, IdDecodedAsOneClassIsReadAfreshWhereAnotherIsDeclared) {
    // "#r" is the result itself; as a row it must become a row, never the result record.
    const auto result =
        read(R"(<m id="r"><errorMessage>E</errorMessage><rows><i href="#r"/></rows></m>)");
    ASSERT_EQ(result->rows.size(), 1U);
    ASSERT_TRUE(result->rows[0]);
    EXPECT_EQ(&result->rows[0]->typeInfo(), &item7::staticType);
    // The element's errorMessage and rows are no properties of item7, so none of its content is
    // taken over.
    EXPECT_EQ(result->rows[0]->columns.size(), 0U);
}

TEST(ValueReading, DuplicateIdsKeepTheFirstInDocumentOrder) {
    const auto result =
        read(R"(<m id="r"><rows><i href="#d"/></rows></m>)"
             R"(<a id="d"><primaryKey>1</primaryKey></a><b id="d"><primaryKey>2</primaryKey></b>)");
    EXPECT_EQ(result->rows[0]->primaryKey, 1);
}

}  // namespace
