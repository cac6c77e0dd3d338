// The call command's pieces without a network: arguments, readable and JSON output of
// decoded peer captures and the --params reader.
#include <QtTest>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "shell/app/params_json.h"
#include "shell/app/result_json.h"
#include "shell/app/result_table.h"
#include "shell/cli/argument_parser.h"
#include "shell/cli/call_command.h"
#include "soap/response_reader.h"
#include "support/fixtures.h"
#include "wsse/registration.h"

using dataquery::Operation;
using nlohmann::ordered_json;

namespace {

// The result the proxy would hand back for this capture of that operation.
std::shared_ptr<soap::Remotable> decode(const std::string& fixture, Operation operation) {
    // The reader is given the operation because the element and type it has to expect depend on
    // it; a capture must be decoded as the operation it answers. The lookups go through the
    // process-wide registries, which initTestCase fills first.
    soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                dataquery::DataQueryService::interfaceInfo,
                                dataquery::DataQueryService::operation(operation));
    return reader.read(testsupport::fixtureBody(fixture));
}

// Runs of spaces count as one, so they yield no empty arguments. There is no quoting: a value
// cannot contain a space, and an empty one has to be written with an equals sign, as in --ref=.
QStringList split(const char* arguments) {
    return QString::fromUtf8(arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The order of the members is part of the expectation. Column values stay text whatever their
// columnType says, so 10.50 keeps its last zero, while primaryKey is a number.
const char* twoRowsJson = R"({
  "errorMessage": "",
  "rows": [
    {"columns": [
       {"columnAlias": "ID", "columnType": "Integer", "columnValue": "1"},
       {"columnAlias": "NAME", "columnType": "String", "columnValue": "Item 1"},
       {"columnAlias": "AMOUNT", "columnType": "Float", "columnValue": "10.50"}],
     "primaryKey": 1},
    {"columns": [
       {"columnAlias": "ID", "columnType": "Integer", "columnValue": "2"},
       {"columnAlias": "NAME", "columnType": "String", "columnValue": "Item 2"},
       {"columnAlias": "AMOUNT", "columnType": "Float", "columnValue": "20.50"}],
     "primaryKey": 2}],
  "successful": true})";

// A list is one text with semicolons between its entries, not a JSON array, and a filter without a
// list has an empty text and not null.
const char* browserInfoJson = R"({
  "errorMessage": "",
  "filters": [
    {"caption": "Firm", "id": 1, "list": "", "range": false, "type": "Integer"},
    {"caption": "Posting date", "id": 2, "list": "today;this week;this month", "range": true,
     "type": "Date"}],
  "queryName": "KTRVItemBrowserQuery",
  "successful": true})";

// Every kind of member: scalars, a nested record with an array, arrays of each element
// class, and a renamed property ("operator").
const char* fullParams = R"({
  "browserFilters": {"browserName": "B", "filters": [{"id": 3, "type": "Date", "value": "today"}]},
  "columnFilters": [{"columnName": "NAME", "operator": 2, "tableAlias": "T", "value": "Item*"}],
  "customization": "c",
  "disableAllLinks": true,
  "disableAllTerms": false,
  "disabledTableLinks": "",
  "disabledTerms": "",
  "enabledTableLinks": "",
  "enabledTerms": "",
  "firm": 7,
  "forceNoHint": false,
  "forceSubqueryRownum": false,
  "forceWhereRownum": false,
  "globalOrderName": "",
  "mainTableParams": {"disableAllColumns": false, "disabledColumns": "", "enabledColumns": "ID",
                      "orderDescending": true, "orderName": "ID", "tableAlias": "M"},
  "maxRowCount": -1,
  "negateAllTerms": false,
  "negatedTerms": "",
  "noJoins": false,
  "noOrder": false,
  "noSqlRowlimit": false,
  "onlyKeys": false,
  "parameterValues": [{"parameterName": "p", "parameterType": "String", "parameterValue": "v"}],
  "period": 2,
  "setValue": "",
  "tableLinksParams": [],
  "userOrder": "",
  "variableValues": [{"variableName": "x", "variableType": "Integer", "variableValue": "1"}, null]
})";

}  // namespace

// The tests call the parser, the formatters and the params reader directly, with no server or
// environment involved. Results come from decoded captures or are built by hand where a capture
// has no such case, as with null rows.
class CallOutputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Must run before any capture is decoded, since decode() looks the result types up in the
    // registries.
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
    }

    // The operation column is an int so that the enum need not be made known to Qt's type system;
    // the tests cast it back or compare it as a number.
    void arguments_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("ref");
        QTest::addColumn<int>("comparison");
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("trace");
        // An empty query shows that the parser does not fill in a name itself; what the settings
        // supply is not yet part of its result.
        QTest::newRow("defaults") << "first" << int(Operation::first) << "" << 10 << false << 0 << 0
                                  << false << false;
        // The negative comparison is written with an equals sign, so this row covers that form as
        // well as the form with a space.
        QTest::newRow("all of search")
            << "search --query Q --max 3 --reverse --ref 7 --comparison=-1 --json --trace"
            << int(Operation::search) << "Q" << 3 << true << 7 << -1 << true << true;
        QTest::newRow("operation after options") << "--ref 5 previous" << int(Operation::previous)
                                                 << "" << 10 << false << 5 << 0 << false << false;
        // Options that concern the connection or the settings are accepted with any operation and
        // leave the call's own values at their defaults.
        QTest::newRow("settings options")
            << "getRowCount --endpoint http://h/ --user u --browser b"
            << int(Operation::getRowCount) << "" << 10 << false << 0 << 0 << false << false;
    }
    void arguments() {
        QFETCH(QString, arguments);
        QFETCH(int, operation);
        QFETCH(QString, query);
        QFETCH(int, maxCount);
        QFETCH(bool, reverse);
        QFETCH(int, ref);
        QFETCH(int, comparison);
        QFETCH(bool, json);
        QFETCH(bool, trace);
        // The text from qPrintable lives until the end of this statement, which is enough because
        // split() makes its own strings from it.
        const shell::CallArguments call = shell::parseCallArguments(split(qPrintable(arguments)));
        namespace p = dataquery::parameters;
        QCOMPARE(int(call.call.operation), operation);
        // All values are read for every operation, also those it does not take: for first, the
        // reference key and the comparison simply read as 0.
        QCOMPARE(QString::fromStdString(call.call.text(p::queryName)), query);
        QCOMPARE(call.call.number(p::maxCount), maxCount);
        QCOMPARE(call.call.flag(p::reverse), reverse);
        QCOMPARE(call.call.number(p::refPrimaryKey), ref);
        QCOMPARE(call.call.number(p::searchComparison), comparison);
        // The json member is an optional, so the test asks whether it was set and not what it
        // holds.
        QCOMPARE(call.json.has_value(), json);
        QCOMPARE(call.trace, trace);
    }

    void usageErrors_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no operation") << "--json"
                                      << "missing operation";
        QTest::newRow("unknown operation") << "fetch"
                                           << "unknown operation fetch";
        // Operation names are matched with their case, so First is not taken for first.
        QTest::newRow("case counts") << "First"
                                     << "unknown operation First";
        QTest::newRow("second operation") << "first last"
                                          << "unexpected argument last";
        QTest::newRow("unknown option") << "first --rows 3"
                                        << "unknown argument --rows";
        // The three rows for next, previous and search show that a missing key is an error and is
        // not silently read as 0, which would be a valid key.
        QTest::newRow("next without ref") << "next"
                                          << "next needs --ref KEY";
        QTest::newRow("previous without ref") << "previous --max 3"
                                              << "previous needs --ref KEY";
        QTest::newRow("search without ref") << "search --comparison 1"
                                            << "search needs --ref KEY";
        QTest::newRow("search without comparison") << "search --ref 1"
                                                   << "search needs --comparison N";
        QTest::newRow("max not a number") << "first --max ten"
                                          << "bad number 'ten' for --max";
        // The whole text has to be a number; reading 3 from 3x and dropping the rest would hide a
        // typing mistake.
        QTest::newRow("max with trailing text") << "first --max 3x"
                                                << "bad number '3x' for --max";
        // 2147483648 is one more than the largest 32-bit integer, 2147483647, so it must be
        // refused and not wrap round to a negative count.
        QTest::newRow("max too large") << "first --max 2147483648"
                                       << "bad number '2147483648' for --max";
        // An equals sign with nothing behind it gives an empty value, which is a bad number. That
        // differs from an option at the end of the line, which has no value at all.
        QTest::newRow("empty ref") << "next --ref="
                                   << "bad number '' for --ref";
        QTest::newRow("firm not a number") << "test --firm 1.5"
                                           << "bad number '1.5' for --firm";
        QTest::newRow("missing value") << "first --query"
                                       << "missing value for --query";
        QTest::newRow("flag with value") << "first --trace=yes"
                                         << "--trace takes no value";
        // An option the operation has no use for is refused instead of ignored, so that the user
        // does not believe it had an effect. This row and the following ones cover each such
        // option once.
        QTest::newRow("ref of first") << "first --ref 3"
                                      << "--ref does not apply to first";
        QTest::newRow("comparison of next") << "next --ref 1 --comparison 2"
                                            << "--comparison does not apply to next";
        QTest::newRow("max of getRowCount") << "getRowCount --max 2"
                                            << "--max does not apply to getRowCount";
        QTest::newRow("query of test") << "test --query Q"
                                       << "--query does not apply to test";
        QTest::newRow("params of browser info") << "getBrowserQueryInfo --params p.json"
                                                << "--params does not apply to getBrowserQueryInfo";
        QTest::newRow("language of first") << "first --language en"
                                           << "--language does not apply to first";
        // The password file is read while the arguments are parsed, so a wrong path shows up as a
        // usage error before any call is made.
        QTest::newRow("unreadable password file") << "test --password-file /nonexistent/pw"
                                                  << "cannot read the password file";
    }
    void usageErrors() {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        try {
            shell::parseCallArguments(split(qPrintable(arguments)));
            // QFAIL records the failure and returns; it throws nothing, so the catch below cannot
            // swallow it.
            QFAIL("no usage error");
        } catch (const shell::CommandLineError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
    }

    // Expected texts include the spacing and the final line break. The operation must fit the
    // capture, as it tells the reader what to decode.
    void readable_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("rows") << "first-2rows.http" << int(Operation::first)
                              << "primaryKey  ID  NAME    AMOUNT\n"
                                 "1           1   Item 1  10.50\n"
                                 "2           2   Item 2  20.50\n"
                                 "(2 rows)\n";
        // The two lines on top appear because the call failed; the successful result in the row
        // above is printed without them.
        QTest::newRow("error") << "first-error.http" << int(Operation::first)
                               << "successful: false\n"
                                  "errorMessage: Unknown query 'ERROR'\n"
                                  "(no rows)\n";
        QTest::newRow("nil return") << "first-nil.http" << int(Operation::first) << "(no result)\n";
        // An answer that leaves the return element out reads the same as one that has it as nil.
        QTest::newRow("no return")
            << "first-empty.http" << int(Operation::first) << "(no result)\n";
        QTest::newRow("count") << "getRowCount.http" << int(Operation::getRowCount) << "50\n";
        // The first filter has an empty list, and its line ends right after false: the last column
        // is not padded, so no spaces trail.
        QTest::newRow("browser info")
            << "getBrowserQueryInfo.http" << int(Operation::getBrowserQueryInfo)
            << "queryName: KTRVItemBrowserQuery\n"
               "id  caption       type     range  list\n"
               "1   Firm          Integer  false\n"
               "2   Posting date  Date     true   today;this week;this month\n"
               "(2 filters)\n";
    }
    void readable() {
        QFETCH(QString, fixture);
        QFETCH(int, operation);
        QFETCH(QString, text);
        const auto result = decode(fixture.toStdString(), Operation(operation));
        QCOMPARE(QString::fromStdString(shell::readableResult(result.get())), text);
    }

    // The expected text is parsed before it is compared, so its line breaks and indentation do not
    // matter, but the order of its members does.
    void json_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("json");
        QTest::newRow("rows") << "first-2rows.http" << int(Operation::first) << twoRowsJson;
        QTest::newRow("error") << "first-error.http" << int(Operation::first)
                               << R"({"errorMessage": "Unknown query 'ERROR'", "rows": [],
                                      "successful": false})";
        // The text null parses to the JSON value null, which is what a missing result has to
        // become, and not an empty object.
        QTest::newRow("nil return") << "first-nil.http" << int(Operation::first) << "null";
        QTest::newRow("no return") << "first-empty.http" << int(Operation::first) << "null";
        QTest::newRow("count") << "getRowCount.http" << int(Operation::getRowCount)
                               << R"({"errorMessage": "", "rowCount": 50, "successful": true})";
        QTest::newRow("browser info")
            << "getBrowserQueryInfo.http" << int(Operation::getBrowserQueryInfo) << browserInfoJson;
    }
    void json() {
        QFETCH(QString, fixture);
        QFETCH(int, operation);
        QFETCH(QString, json);
        const auto result = decode(fixture.toStdString(), Operation(operation));
        const ordered_json produced = shell::recordToJson(result.get());
        const ordered_json expected = ordered_json::parse(json.toStdString());
        // ordered_json compares members in order too: declaration order is checked.
        QVERIFY2(produced == expected, produced.dump().c_str());
    }

    void nullSlotsAndRecords() {
        dataquery::DataQueryResult result;
        result.successful = true;
        // Rows and columns are pointers, and an array may hold empty slots. The result has a null
        // row, then a row with key 4 whose only column is null, so both levels are covered.
        result.rows.push_back(nullptr);
        auto row = std::make_shared<dataquery::item7>();
        row->primaryKey = 4;
        row->columns.push_back(nullptr);
        result.rows.push_back(row);
        QCOMPARE(shell::recordToJson(&result).dump(),
                 std::string(R"({"errorMessage":"","rows":[null,{"columns":[null],)"
                             R"("primaryKey":4}],"successful":true})"));
        // The null row is printed as (nil) and still counts, hence 2 rows. The null column has no
        // alias to serve as a heading, so primaryKey is the only column left.
        QCOMPARE(shell::readableResult(&result), std::string("primaryKey\n(nil)\n4\n(2 rows)\n"));
        dataquery::DataQueryParams params;
        const ordered_json json = shell::recordToJson(&params);
        // In a new params object the records are null pointers and come out as null, whereas a
        // list without entries comes out as an array and not as null.
        QVERIFY(json.at("browserFilters").is_null());
        QVERIFY(json.at("mainTableParams").is_null());
        QVERIFY(json.at("columnFilters").is_array());
    }

    void controlCharactersStayOnTheLine() {
        // A line break in a value is written as a backslash and an n, so x\ny takes 4 characters
        // on one line. The width is measured after that: 4 plus 2 spaces, so the heading a is
        // followed by 5 spaces.
        QCOMPARE(shell::formatTable({"a", "b"}, {{"x\ny", "\tz"}}),
                 std::string("a     b\nx\\ny  \\tz\n"));
    }

    void paramsRoundTrip() {
        // Reading and writing back must give the same members in the same order, so fullParams has
        // to list every property in its declared order. A property added to the type must be added
        // there too.
        const dataquery::DataQueryParams params = shell::paramsFromJson(fullParams);
        QCOMPARE(shell::recordToJson(&params), ordered_json::parse(fullParams));
        // Items are built as the arrays' element classes, which the encoder writes as "item".
        QCOMPARE(&params.columnFilters[0]->typeInfo(), &dataquery::item2::staticType);
        // The addresses are compared, which proves the exact class of the item: there is one
        // staticType object per class.
        QCOMPARE(&params.browserFilters->filters[0]->typeInfo(), &dataquery::item::staticType);
        // The C++ member has an underscore at its end, while the JSON property is plain type.
        QCOMPARE(params.browserFilters->filters[0]->type_, std::string("Date"));
        // A null in the list is kept as an empty slot, so the entries behind it would keep their
        // positions.
        QVERIFY(params.variableValues[1] == nullptr);
    }

    void paramsLeftOutKeepDefaults() {
        // Members that the text does not name keep the values of a new params object: period stays
        // 0 and the record pointer stays null.
        const dataquery::DataQueryParams params = shell::paramsFromJson(R"({"firm": 3})");
        QCOMPARE(params.firm, 3);
        QCOMPARE(params.period, 0);
        QVERIFY(params.browserFilters == nullptr);
    }

    // Each message names the place as a path from params, with dots for members and an index from
    // 0 for list entries, so a mistake deep inside a large file can be found.
    void paramsErrors_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("message");
        // Column 3 is the i of firm: the parser takes the f for the start of false, and the next
        // letter does not fit.
        QTest::newRow("not JSON") << "{firm: 1}"
                                  << "not JSON: parse error at line 1, column 3";
        QTest::newRow("not an object") << "[1]"
                                       << "params must be an object";
        QTest::newRow("unknown member") << R"({"frim": 1})"
                                        << "params has no property 'frim'";
        // Only the property's name on the wire, operator, is accepted. The C++ member name
        // operator_ must be refused like any other unknown name.
        QTest::newRow("internal name") << R"({"columnFilters": [{"operator_": 1}]})"
                                       << "params.columnFilters[0] has no property 'operator_'";
        // No value is converted to another type: a number in quotes is not an integer, and further
        // down 1 is not true.
        QTest::newRow("string for integer") << R"({"firm": "1"})"
                                            << "params.firm must be an integer";
        QTest::newRow("fraction") << R"({"period": 1.5})"
                                  << "params.period must be an integer";
        // Both limits are passed by exactly one: the accepted range runs from -2147483648 to
        // 2147483647. The message differs from the one for a fraction, as the value is an integer
        // but does not fit.
        QTest::newRow("too large") << R"({"firm": 2147483648})"
                                   << "params.firm must be a 32-bit integer";
        QTest::newRow("too small") << R"({"firm": -2147483649})"
                                   << "params.firm must be a 32-bit integer";
        QTest::newRow("number for Boolean") << R"({"onlyKeys": 1})"
                                            << "params.onlyKeys must be true or false";
        QTest::newRow("number for text") << R"({"userOrder": 1})"
                                         << "params.userOrder must be a string";
        // Records and list entries may be null, as their messages say, while the message for a
        // list offers no null.
        QTest::newRow("list for record") << R"({"mainTableParams": []})"
                                         << "params.mainTableParams must be an object or null";
        QTest::newRow("object for list") << R"({"columnFilters": {}})"
                                         << "params.columnFilters must be a list";
        QTest::newRow("number in list") << R"({"parameterValues": [1]})"
                                        << "params.parameterValues[0] must be an object or null";
        QTest::newRow("nested member") << R"({"browserFilters": {"filters": [{"id": true}]}})"
                                       << "params.browserFilters.filters[0].id must be an integer";
    }
    void paramsErrors() {
        QFETCH(QString, json);
        QFETCH(QString, message);
        try {
            // The returned params are of no interest here; the call has to throw, and reaching the
            // next line is the failure.
            shell::paramsFromJson(json.toStdString());
            QFAIL("no error");
        } catch (const shell::ParamsJsonError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
            // Told in words, without the JSON library's own tags.
            QVERIFY2(!QString::fromUtf8(error.what()).contains("json.exception"), error.what());
        }
    }
};

// No part of these tests needs a window system, so the main without a GUI application is enough.
QTEST_GUILESS_MAIN(CallOutputTest)
#include "call_output_test.moc"
