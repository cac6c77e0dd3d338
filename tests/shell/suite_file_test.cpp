// Reading suite files: what a good file gives, and every kind of mistake refused before
// anything is called, with the place it is at.
#include <QtTest>

#include <QTemporaryDir>

#include "dataquery/registrations.h"
#include "shell/suite/case_call.h"
#include "shell/suite/each_file.h"
#include "shell/suite/suite_file.h"

using namespace shell::suite;

namespace {

// Feeds suite texts to parseSuite and checks either the Suite that comes back or the SuiteError
// that is thrown, down to the line and column it names. One test also turns parsed arguments into
// a CaseCall, to show that variables and params reach the call as values. Mistakes are kept in
// tables: a slot whose name ends in _data fills the rows, and Qt Test runs the slot of the same
// name once for each row. The tests of data files write real CSV files to a temporary folder,
// since an each-file name is looked up beside the suite's path.
std::string errorOf(const std::string& text) {
    // Only SuiteError becomes text here. An exception of another type leaves the function and
    // fails the test, so it cannot pass for a refusal.
    try {
        parseSuite(text, "/suites/s.yaml");
    } catch (const SuiteError& error) {
        return error.what();
    }
    // No expected error contains this text, so a mistake that is wrongly accepted fails its row
    // and shows up by this word in the output.
    return "(accepted)";
}

}  // namespace

// Qt Test finds the tests as private slots through the meta-object, so a new test must stand in
// this section. As the class is declared in a .cpp file, its moc output is included at the end.
// Apart from the registration in initTestCase the tests share no state.
class SuiteFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name, once, before the first test and its data, so the
    // registration holds for the whole run.
    void initTestCase() { dataquery::registerDataQueryService(); }

    // Cases are reached by index, so their order in the text matters: 0 has the full set of
    // expectations, 1 uses a variable that 0 saves, 2 is a walk and 3 has rows written in place.
    // In the params JSON the keys come out in alphabetical order, although the YAML puts firm
    // first.
    void aFullSuiteReadsAsWritten() {
        const Suite suite = parseSuite(R"(name: smoke
cases:
  - name: first page
    call: first
    args: {query: KTRVItemBrowser, max: 5, params: {firm: 2, customization: "007", globalOrderName: x}}
    expect:
      successful: true
      rows: 5
      keys: [1, 2, 3]
      cells: {3: {name: "Item 3", amount: {min: 1, max: 40}, posted: {match: "^2024-"}}}
      max-ms: 2000
      warn-ms: 500
    save: {last: last-key, size: rows}
  - name: next
    call: next
    args: {query: KTRVItemBrowser, ref: "${last}", reverse: true}
  - name: walk
    walk: KTRVItemBrowser
    args: {max: 50}
    expect: {rows: 300, max-rows: 1000}
  - name: each
    call: getRowCount
    each: [{query: A}, {query: B}]
    expect: {min-count: 1}
)",
                                       "/suites/s.yaml");
        QCOMPARE(suite.name, std::string("smoke"));
        QCOMPARE(suite.cases.size(), std::size_t{4});
        const SuiteCase& first = suite.cases[0];
        QCOMPARE(first.position.line, 3);
        QCOMPARE(*first.expect.rows, std::int64_t{5});
        // The extra brackets are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's argument at the commas in the list.
        QCOMPARE(*first.expect.keys, (std::vector<std::int32_t>{1, 2, 3}));
        // Cells are stored flat, one entry for each field: the single key 3 with name, amount and
        // posted gives three entries in written order. Index 1 is therefore amount and index 2 is
        // posted.
        QCOMPARE(first.expect.cells.size(), std::size_t{3});
        QVERIFY(first.expect.cells[1].value.kind == ValueMatch::Kind::between);
        QCOMPARE(*first.expect.cells[1].value.max, 40.0);
        QVERIFY(first.expect.cells[2].value.kind == ValueMatch::Kind::matches);
        QCOMPARE(first.saves.size(), std::size_t{2});
        // Params become JSON: a quoted number stays a text, a plain one a number.
        QCOMPARE(first.arguments[2].text,
                 std::string(R"({"customization":"007","firm":2,"globalOrderName":"x"})"));
        // The argument is written "${last}", but uses holds the bare name, the same one that the
        // first case has under save.
        QCOMPARE(suite.cases[1].uses, std::vector<std::string>{"last"});
        QVERIFY(suite.cases[2].walk);
        // Rows written in place under each land in eachRows, the same member that holds the kept
        // rows of a small data file.
        QCOMPARE(suite.cases[3].eachRows.size(), std::size_t{2});

        // The case's call is what `call` would send, variables put in.
        const CaseCall call = makeCaseCall(
            dataquery::Operation::next, suite.cases[1].arguments, nullptr,
            [](const std::string&) { return std::optional<std::string>("42"); }, "Default");
        // The lookup answers "42" whatever name it is asked for, so "${last}" becomes 42 and is
        // then read as a number.
        QCOMPARE(call.call.number(dataquery::parameters::refPrimaryKey), 42);
        QVERIFY(call.call.flag(dataquery::parameters::reverse));
        // The case gives no browser name, so the last argument of makeCaseCall fills it in.
        QCOMPARE(call.call.text(dataquery::parameters::browserName), std::string("Default"));
        // These arguments hold no variable, so an empty lookup function is enough.
        const CaseCall withParams =
            makeCaseCall(dataquery::Operation::first, first.arguments, nullptr, {}, "Default");
        QCOMPARE(withParams.params.firm, 2);
        // The leading zeros show that the value stayed a text all the way from the YAML through
        // the JSON to the params; as a number it would have become 7.
        QCOMPARE(withParams.params.customization, std::string("007"));
    }

    // A block-style list of cases is read one case at a time, anything else whole (here an
    // anchor): the cases and their places are the same either way.
    void aSuiteReadsAlikeCaseByCaseOrWhole() {
        // The layout is uneven on purpose: a comment before the list, a blank line between cases,
        // a wider indent for b, and arguments both in braces and in block style. Each of these
        // could throw off the places if cases are cut out of the text one by one.
        const std::string plain = R"(name: s
# a comment
cases:
  - name: a
    call: first
    args: {query: Q, max: 2}

  -   name: b   # a wider indent
      call: getRowCount
      args:
        query: R
  - name: c
    walk: Q
    expect: {rows: 3}
)";
        std::string anchored = plain;
        // Only the six characters of "args: " are replaced, giving "args: &x {query: Q, max: 2}".
        // The anchor adds no line and comes after the case's name, so the expected places hold for
        // both texts.
        anchored.replace(anchored.find("args: {query: Q"), 6, "args: &x ");
        const Suite one = parseSuite(plain, "/suites/s.yaml");
        const Suite whole = parseSuite(anchored, "/suites/s.yaml");
        QCOMPARE(one.name, whole.name);
        QCOMPARE(one.cases.size(), std::size_t{3});
        QCOMPARE(whole.cases.size(), std::size_t{3});
        // Lines and columns count from 1, and a case's place is its first key, not its dash. For
        // b, two spaces, the dash and three spaces put "name" at column 7; for a and c it is at
        // column 5.
        const int lines[] = {4, 8, 12};
        const int columns[] = {5, 7, 5};
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(one.cases[i].name, whole.cases[i].name);
            QCOMPARE(one.cases[i].position.line, lines[i]);
            QCOMPARE(whole.cases[i].position.line, lines[i]);
            QCOMPARE(one.cases[i].position.column, columns[i]);
            QCOMPARE(whole.cases[i].position.column, columns[i]);
            QCOMPARE(one.cases[i].arguments.size(), whole.cases[i].arguments.size());
        }
        QCOMPARE(one.cases[1].arguments[0].text, std::string("R"));
        QCOMPARE(*one.cases[2].expect.rows, std::int64_t{3});
        // Other layouts read alike too: CR LF line ends, a list at the margin, a comment
        // where a case begins (read whole), a key after the cases.
        const auto crlf = [](std::string text) {
            // After the insertion the line feed sits at at + 1, so the search goes on from at + 2.
            // Starting any earlier would find the same line feed again and never end. The text is
            // taken by value, so the caller's string is unchanged.
            for (std::size_t at = text.find('\n'); at != std::string::npos;
                 at = text.find('\n', at + 2)) {
                text.insert(at, "\r");
            }
            return text;
        };
        const std::string layouts[] = {
            crlf(plain),
            "cases:\n- name: a\n  call: test\n- name: b\n  call: first\n  args: {max: 1}\n",
            "cases:\n  - # first\n    name: a\n    call: test\n  - name: b\n    call: test\n",
            "cases:\n  - name: a\n    call: test\n  - name: b\n    call: test\n\nname: last\n"};
        for (const std::string& layout : layouts) {
            std::string marked = layout;
            // An anchor on the first call value has the marked copy read whole, while the value
            // itself stays the same. The expected result is thus the other reading, not a list of
            // numbers kept by hand.
            marked.replace(marked.find("call: "), 6, "call: &t ");
            const Suite split = parseSuite(layout, "/suites/s.yaml");
            const Suite read = parseSuite(marked, "/suites/s.yaml");
            QCOMPARE(split.name, read.name);
            // QCOMPARE leaves the test when it fails, so comparing the sizes first keeps the loop
            // from indexing past the shorter list.
            QCOMPARE(split.cases.size(), read.cases.size());
            for (std::size_t i = 0; i < split.cases.size(); ++i) {
                QCOMPARE(split.cases[i].name, read.cases[i].name);
                QCOMPARE(split.cases[i].position.line, read.cases[i].position.line);
                QCOMPARE(split.cases[i].position.column, read.cases[i].position.column);
                QCOMPARE(split.cases[i].arguments.size(), read.cases[i].arguments.size());
            }
        }
        std::string wrong = plain;
        wrong.replace(wrong.find("call: getRowCount"), 17, "call: getRowCont");
        QCOMPARE(errorOf(wrong),
                 std::string("/suites/s.yaml:9:13: unknown operation 'getRowCont'"));
    }

    // Each expected text is a fragment that the message must contain, so a row can pin the place,
    // the wording or both.
    void mistakesAreRefusedWithTheirPlace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString head = QStringLiteral("cases:\n  - name: a\n");
        // Only the line is pinned, not the column or the wording.
        QTest::newRow("broken YAML") << "cases: [\n  - name: a"
                                     << "/suites/s.yaml:2:";
        QTest::newRow("not a mapping") << "- a\n- b\n"
                                       << "s.yaml:1:1: a suite is a mapping";
        QTest::newRow("no cases") << "name: x\n"
                                  << "s.yaml:1:1: a suite needs cases";
        QTest::newRow("unknown top key") << "name: x\nsecrets: y\ncases: []\n"
                                         << "s.yaml:2:1: unknown key 'secrets' in the suite";
        QTest::newRow("unknown top key after the cases")
            << head + "    call: test\n  - name: b\n    call: test\n# the end\nsecrets: y\n"
            << "s.yaml:7:1: unknown key 'secrets' in the suite";
        QTest::newRow("unknown case key") << head + "    call: first\n    password: x\n"
                                          << "s.yaml:4:5: unknown key 'password'";
        QTest::newRow("neither call nor walk") << head << "s.yaml:2:5: the case 'a' needs either";
        QTest::newRow("both call and walk")
            << head + "    call: first\n    walk: Q\n"
            << "s.yaml:2:5: the case 'a' has both call and walk (it must have one of them)";
        // With no content there is no place to name, so the message goes straight from the path to
        // the reason.
        QTest::newRow("empty file") << ""
                                    << "/suites/s.yaml: the file is empty";
        QTest::newRow("only a comment") << "# nothing yet\n"
                                        << "/suites/s.yaml: the file is empty";
        // Two kinds of place meet here: 6:11 is the repeated name itself, while 2:5 is the start
        // of the earlier case.
        QTest::newRow("repeated case name")
            << head + "    call: test\n  - name: b\n    call: test\n  - name: a\n    call: test\n"
            << "s.yaml:6:11: the case name 'a' is also the name of the case at 2:5";
        QTest::newRow("unknown operation") << head + "    call: frist\n"
                                           << "s.yaml:3:11: unknown operation 'frist'";
        QTest::newRow("unknown argument") << head + "    call: first\n    args: {qeury: X}\n"
                                          << "s.yaml:4:12: unknown argument 'qeury'";
        // The name max is known but does not fit the operation, so the place is the whole args
        // mapping at column 11. A misspelt name, as in the row before, is told at its own key,
        // column 12.
        QTest::newRow("argument the operation does not take")
            << head + "    call: test\n    args: {max: 5}\n"
            << "s.yaml:4:11: the case 'a': max does not apply to test";
        QTest::newRow("bad number") << head + "    call: first\n    args: {max: five}\n"
                                    << "bad number 'five' for max";
        QTest::newRow("missing required argument") << head + "    call: next\n"
                                                   << "next needs ref KEY";
        QTest::newRow("flag not a Boolean")
            << head + "    call: first\n    args: {reverse: maybe}\n"
            << "reverse takes true or false";
        QTest::newRow("params of the wrong kind")
            << head + "    call: first\n    args: {params: {firm: x}}\n"
            << "params: ";
        // A bad value is told at the value, column 20; the unknown key in the next row is told at
        // the key, column 14.
        QTest::newRow("wrong expectation type")
            << head + "    call: first\n    expect: {rows: many}\n"
            << "s.yaml:4:20: rows must be a whole number";
        QTest::newRow("unknown expectation") << head + "    call: first\n    expect: {row: 1}\n"
                                             << "s.yaml:4:14: unknown key 'row' in expect";
        // The pattern is compiled while the suite is read, so a broken one is refused here and not
        // when a result is matched.
        QTest::newRow("bad regular expression")
            << head + "    call: first\n    expect: {error: {match: \"(\"}}\n"
            << "s.yaml:4:29: error: not a regular expression";
        QTest::newRow("variable nobody saves")
            << head + "    call: next\n    args: {ref: \"${last}\"}\n"
            << "s.yaml:4:11: no earlier case saves the variable last";
        // The variable k is saved in this suite, but by a case further down. Order counts: a save
        // serves only the cases after it.
        QTest::newRow("variable saved only later")
            << head +
                   "    call: next\n    args: {ref: \"${k}\"}\n  - name: b\n    call: first\n    "
                   "save: {k: last-key}\n"
            << "no earlier case saves the variable k";
        QTest::newRow("save of what the result lacks")
            << head + "    call: getRowCount\n    save: {k: last-key}\n"
            << "s.yaml:4:15: the case's result has no last-key";
        QTest::newRow("walk with a query argument") << head + "    walk: Q\n    args: {query: X}\n"
                                                    << "a walk takes no query";
        QTest::newRow("walk expecting a fault") << head + "    walk: Q\n    expect: {fault: x}\n"
                                                << "s.yaml:4:21: a walk takes no fault";
        QTest::newRow("each and each-file")
            << head + "    call: first\n    each: [{max: 1}]\n    each-file: r.csv\n"
            << "each or each-file, not both";
        // The relative name is joined to the folder of the suite's path, which gives
        // /suites/none.csv. The place is the file name's own, column 16.
        QTest::newRow("missing each-file") << head + "    call: first\n    each-file: none.csv\n"
                                           << "s.yaml:4:16: /suites/none.csv: cannot be read";
        // The 200 brackets are never closed either, yet the depth must be what is reported, so the
        // limit has to act before the end of the text is reached.
        QTest::newRow("deep nesting") << QString(200, QLatin1Char('[')) << "nested too deeply";
        // Each level names the one before ten times: a holds 10 values, b 100, and so on to f with
        // a million and g with ten million, all from a few lines of text.
        QTest::newRow("alias bomb")
            << QStringLiteral(
                   "cases:\n  - name: a\n    call: first\n    args: {params: {\n"
                   "      a: &a [x,x,x,x,x,x,x,x,x,x], b: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a,*a],\n"
                   "      c: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b,*b], d: &d "
                   "[*c,*c,*c,*c,*c,*c,*c,*c,*c,*c],\n"
                   "      e: &e [*d,*d,*d,*d,*d,*d,*d,*d,*d,*d], f: &f "
                   "[*e,*e,*e,*e,*e,*e,*e,*e,*e,*e],\n"
                   "      g: [*f,*f,*f,*f,*f,*f,*f,*f,*f,*f]}}\n")
            << "the suite is too large";
        // Aliases are followed as they are counted, in values and in bytes: a large text
        // named many times, and lists that double at each level.
        std::string bigText = "cases:\n  - name: a\n    call: first\n    args: {params: {s: &s " +
                              std::string(100000, 'x') + ", t: [";
        // This makes a thousand aliases of a 100,000 character text, about 100 MB once followed.
        // The number of values stays near a thousand, so it is the count of bytes that has to
        // catch it.
        for (int i = 0; i < 1000; ++i) bigText += i == 0 ? "*s" : ",*s";
        QTest::newRow("a large text aliased many times")
            << QString::fromStdString(bigText + "]}}\n")
            << "s.yaml:4:";  // where the total goes past the bound
        // The list x0 has 2 values and each later one names its predecessor twice, so x30 stands
        // for 2 to the power 31 values. The names are unknown top keys as well, but the size is
        // what must be reported.
        std::string doubling = "x0: &x0 [a, a]\n";
        for (int i = 1; i <= 30; ++i) {
            doubling += "x" + std::to_string(i) + ": &x" + std::to_string(i) + " [*x" +
                        std::to_string(i - 1) + ", *x" + std::to_string(i - 1) + "]\n";
        }
        QTest::newRow("lists doubling 30 times")
            << QString::fromStdString(doubling + "cases: []\n")
            << "the suite is too large once its aliases are followed";
    }
    void mistakesAreRefusedWithTheirPlace() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const QString got = QString::fromStdString(errorOf(text.toStdString()));
        QVERIFY2(got.contains(error), qPrintable(got));
        QVERIFY2(!got.contains(QStringLiteral(":0:")), qPrintable(got));
    }

    void anEachFileIsCheckedByItsHeader() {
        QTemporaryDir folder;
        // On failure QVERIFY returns from the lambda only, not from the test, though the test is
        // still marked as failed. The QFile is closed when the lambda ends, so the content is
        // written out before parseSuite reads it.
        const auto write = [&](const char* name, const char* text) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("good.csv", "query,max\nA,1\n");
        write("bad.csv", "query,password\nA,x\n");
        write("max.csv", "query,max\nA,1\n");
        // The suite file itself is never written: its text is passed in, and the path serves to
        // find the CSV files and to name the place in errors.
        const std::string suite = folder.filePath(QStringLiteral("s.yaml")).toStdString();
        const std::string good = "cases:\n  - name: a\n    call: first\n    each-file: good.csv\n";
        QCOMPARE(*parseSuite(good, suite).cases[0].eachFile,
                 folder.filePath(QStringLiteral("good.csv")).toStdString());
        const std::string bad = "cases:\n  - name: a\n    call: first\n    each-file: bad.csv\n";
        try {
            parseSuite(bad, suite);
            // QFAIL records the failure and returns; it does not throw, so the catch below does
            // not swallow it.
            QFAIL("accepted an unknown column");
        } catch (const SuiteError& error) {
            QVERIFY2(
                std::string(error.what()).find("unknown column 'password'") != std::string::npos,
                error.what());
        }
        // Unlike password, max is a known argument, only not one of getRowCount. The check
        // therefore depends on the case's operation and not just on a list of names.
        const std::string count =
            "cases:\n  - name: a\n    call: getRowCount\n    each-file: max.csv\n";
        try {
            parseSuite(count, suite);
            QFAIL("accepted a column the operation does not take");
        } catch (const SuiteError& error) {
            QVERIFY2(std::string(error.what())
                             .find("s.yaml:4:16: the column 'max' does not apply to getRowCount") !=
                         std::string::npos,
                     error.what());
        }
    }

    // Every row of a data file is read and checked with the suite: its columns are the
    // case's arguments, and a mistake is told as FILE:LINE.
    void anEachFileIsCheckedRowByRow_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("error");  // empty: accepted
        // The case's own args have no ref, which next requires. The column supplies it, so
        // required arguments must be checked after a row is merged with the case.
        QTest::newRow("rows give what the operation needs") << "next"
                                                            << "query,ref\nA,1\nB,2\n"
                                                            << "";
        QTest::newRow("rows override the case's arguments") << "first"
                                                            << "max\n3\n"
                                                            << "";
        // An empty field counts as a value given, so ref is told as a bad number and not as
        // missing.
        QTest::newRow("a row lacks what the operation needs")
            << "next"
            << "query,ref\nA,1\nB,\n"
            << "/rows.csv:3: bad number '' for ref";
        QTest::newRow("a bad value") << "first"
                                     << "query,max\nA,1\n\nB,five\n"
                                     << "/rows.csv:4: bad number 'five' for max";
        QTest::newRow("a row short of fields") << "first"
                                               << "query,max\nA,1\nB\n"
                                               << "/rows.csv:3: 1 fields, the header has 2";
        QTest::newRow("a quote left open") << "first"
                                           << "query,max\nA,1\n\"B,2\n"
                                           << "/rows.csv:3: a quoted field is not closed";
        QTest::newRow("a variable nobody saves")
            << "first"
            << "query,max\nA,${n}\n"
            << "/rows.csv:2: no earlier case saves the variable n";
        // The fault belongs to the file as a whole, so no line follows its name.
        QTest::newRow("a header and no rows") << "first"
                                              << "query,max\n"
                                              << "/rows.csv: no data rows";
    }
    void anEachFileIsCheckedRowByRow() {
        QFETCH(QString, call);
        QFETCH(QString, csv);
        QFETCH(QString, error);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("rows.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
        // The file object lives on to the end of the test, so it is closed by hand; otherwise
        // buffered rows might not be on disk when parseSuite reads them.
        file.close();
        const std::string path = folder.filePath(QStringLiteral("s.yaml")).toStdString();
        const std::string text = "cases:\n  - name: a\n    call: " + call.toStdString() +
                                 "\n    args: {query: Q, max: 2}\n    each-file: rows.csv\n";
        std::string got = "(accepted)";
        try {
            // The line feeds less one for the header give the number of rows: three lines make two
            // rows. This holds for the accepted tables because they have no blank lines and end in
            // a line feed.
            const Suite suite = parseSuite(text, path);
            // A small file's rows are kept: it is not read again.
            QCOMPARE(suite.cases[0].eachRows.size(),
                     static_cast<std::size_t>(csv.count(QLatin1Char('\n')) - 1));
        } catch (const SuiteError& refused) {
            got = refused.what();
        }
        if (error.isEmpty()) {
            QCOMPARE(got, std::string("(accepted)"));
        } else {
            QVERIFY2(QString::fromStdString(got).contains(error), got.c_str());
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the message begins with the place in the suite. The place in the CSV file
            // comes after it.
            QVERIFY2(got.rfind(path + ":5:16: ", 0) == 0, got.c_str());
        }
    }

    // A data file too large to keep is checked as it streams by, then read again as it runs;
    // its last row is checked as its first is.
    void aLargeEachFileIsCheckedWithoutBeingKept() {
        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("big.csv"));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("query,ref\n");
        // Each row takes at least 203 bytes, so 6000 rows come to a little over 1.2 million bytes.
        const QString query(200, QLatin1Char('Q'));  // long lines: fewer rows to check
        const int rows = 6000;
        for (int i = 1; i <= rows; ++i)
            file.write(QStringLiteral("%1,%2\n").arg(query).arg(i).toUtf8());
        file.close();
        // Guards the test's own premise: if the bound is raised past this size, the test fails
        // here instead of quietly checking the kept rows.
        QVERIFY(file.size() > static_cast<qint64>(maxKeptEachFileBytes));
        const std::string path = folder.filePath(QStringLiteral("s.yaml")).toStdString();
        const std::string text = "cases:\n  - name: a\n    call: next\n    each-file: big.csv\n";
        const Suite suite = parseSuite(text, path);
        // Empty eachRows together with a set eachFile is how a case shows that its rows still have
        // to be read from the file.
        QVERIFY(suite.cases[0].eachRows.empty());
        QVERIFY(suite.cases[0].eachFile.has_value());

        // Appending leaves the good rows as they were, so the new last row is the only mistake and
        // has to be reached past all the others.
        QVERIFY(file.open(QIODevice::Append));
        file.write((query + QStringLiteral(",x\n")).toUtf8());
        file.close();
        try {
            parseSuite(text, path);
            QFAIL("accepted a bad last row");
        } catch (const SuiteError& error) {
            const std::string expected =
                csv.toStdString() + ":" + std::to_string(rows + 2) + ": bad number 'x' for ref";
            QVERIFY2(std::string(error.what()).find(expected) != std::string::npos, error.what());
        }
    }
};

// The guiless main sets up a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(SuiteFileTest)
#include "suite_file_test.moc"
