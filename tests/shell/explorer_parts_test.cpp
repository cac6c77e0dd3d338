// The explorer's parts without a window: the table over irregular rows, sorting, CSV
// quoting, the readable beginning of a cut document, the raw capture's masking and
// spooling, and where the paging buttons lead.
#include <QtTest>

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataquery/records.h"
#include "dataquery/registrations.h"
#include "delimited_reader.h"
#include "shell/app/page_edges.h"
#include "shell/explorer/explorer_state.h"
#include "shell/explorer/operation_call.h"
#include "shell/explorer/raw_capture.h"
#include "shell/explorer/result_export.h"
#include "shell/explorer/result_sort_filter.h"
#include "shell/explorer/result_table_model.h"
#include "shell/explorer/xml_prefix.h"
#include "wsse/registration.h"

using dataquery::DataQueryResult;
using shell::ResultTableModel;

namespace {

using Cells = std::vector<std::pair<std::string, std::string>>;  // alias, value

// A result with one row per entry; a row of none is an empty array slot, and a cell
// whose alias is "-" an empty column slot.
std::shared_ptr<DataQueryResult> resultOf(const std::vector<std::optional<Cells>>& rows) {
    auto result = std::make_shared<DataQueryResult>();
    result->successful = true;
    std::int32_t key = 0;
    for (const auto& cells : rows) {
        // Counted before the check for an empty slot, so a slot uses up its key: four entries of
        // which the first and last are empty give rows with the keys 2 and 3 between two nulls.
        ++key;
        if (!cells) {
            result->rows.push_back(nullptr);
            continue;
        }
        auto row = std::make_shared<dataquery::item7>();
        row->primaryKey = key;
        for (const auto& [alias, value] : *cells) {
            if (alias == "-") {
                row->columns.push_back(nullptr);
                continue;
            }
            auto cell = std::make_shared<dataquery::item6>();
            cell->columnAlias = alias;
            cell->columnType = "String";
            cell->columnValue = value;
            row->columns.push_back(cell);
        }
        result->rows.push_back(row);
    }
    return result;
}

// Turns the model into one string per line, the header first, so a whole table compares as a list.
// An empty cell leaves nothing beside its bar: "2|3|" is three cells, the last of them empty.
QStringList tableOf(const ResultTableModel& model) {
    QStringList lines;
    QStringList header;
    for (int c = 0; c < model.columnCount(); ++c) {
        header << model.headerData(c, Qt::Horizontal).toString();
    }
    lines << header.join('|');
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
        lines << cells.join('|');
    }
    return lines;
}

// Hands the writer all of the model's row numbers in order. The writer delivers its text in
// pieces, which have to be appended in the order they come.
std::string csvOf(const ResultTableModel& model) {
    std::vector<int> rows;
    for (int r = 0; r < model.rowCount(); ++r) rows.push_back(r);
    std::string text;
    shell::writeCsv(model, rows, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

}  // namespace

using Rows = std::vector<std::optional<Cells>>;
// Qt Test keeps the data columns as QVariant, which needs the type declared. The macro specialises
// a Qt template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Rows)

class ExplorerPartsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
    }

    void tablePlacesEveryValueUnderItsAlias_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("table");
        QTest::newRow("same layout")
            << Rows{Cells{{"a", "1"}, {"b", "x"}}, Cells{{"a", "2"}, {"b", "y"}}}
            << QStringList{"primaryKey|a|b", "1|1|x", "2|2|y"};
        // The second row carries b before a. The columns keep the order of the first row and the
        // values are placed by alias, so a model that went by position would give "2|y|2".
        QTest::newRow("other order")
            << Rows{Cells{{"a", "1"}, {"b", "x"}}, Cells{{"b", "y"}, {"a", "2"}}}
            << QStringList{"primaryKey|a|b", "1|1|x", "2|2|y"};
        // c first appears in the second row and gets its column after a. The first row is then
        // empty under c, and the third, which has only c, is empty under a: "3||w".
        QTest::newRow("more columns later")
            << Rows{Cells{{"a", "1"}}, Cells{{"a", "2"}, {"c", "z"}}, Cells{{"c", "w"}}}
            << QStringList{"primaryKey|a|c", "1|1|", "2|2|z", "3||w"};
        // A second cell of the same alias within one row gets a column of its own, titled "a (2)".
        // The next row has a single a, which goes into the first of the two.
        QTest::newRow("one alias twice") << Rows{Cells{{"a", "1"}, {"a", "2"}}, Cells{{"a", "3"}}}
                                         << QStringList{"primaryKey|a|a (2)", "1|1|2", "2|3|"};
        // A null column makes no column of its own. A null row still takes a line, with even its
        // key empty, while a row that merely has no cells shows its key: "||" against "3||".
        QTest::newRow("empty slots")
            << Rows{Cells{{"a", "1"}, {"-", ""}, {"b", "x"}}, std::nullopt, Cells{}}
            << QStringList{"primaryKey|a|b", "1|1|x", "||", "3||"};
    }
    void tablePlacesEveryValueUnderItsAlias() {
        QFETCH(Rows, rows);
        QFETCH(QStringList, table);
        ResultTableModel model;
        model.setResult(resultOf(rows));
        QCOMPARE(tableOf(model), table);
        // Dropping a result that was on show must clear the columns as well, the fixed primaryKey
        // column included.
        model.setResult(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    void sortingPutsNumbersByValueBeforeTexts() {
        ResultTableModel model;
        // The six rows get the keys 1 to 6, and the last has no cell at all, so its v is empty.
        model.setResult(resultOf({Cells{{"v", "10"}}, Cells{{"v", "beta"}}, Cells{{"v", "9.5"}},
                                  Cells{{"v", "Alpha"}}, Cells{{"v", "-3"}}, Cells{}}));
        shell::ResultSortFilter proxy;
        proxy.setSourceModel(&model);
        // Column 0 is primaryKey, so v is column 1. The empty cell comes first, then the numbers
        // by value, then the texts; compared as text, "10" would come before "9.5".
        proxy.sort(1, Qt::AscendingOrder);
        QStringList order;
        for (int r = 0; r < proxy.rowCount(); ++r) order << proxy.index(r, 1).data().toString();
        QCOMPARE(order, (QStringList{"", "-3", "9.5", "10", "Alpha", "beta"}));
        // The pattern is in capitals and the value is "Alpha", so the one match shows that the
        // filter ignores case.
        proxy.setFilterFixedString("ALP");
        QCOMPARE(proxy.rowCount(), 1);
        // No value of v holds a 6; the single match is the row without cells, whose key is 6.
        proxy.setFilterFixedString("6");  // the key column is searched too
        QCOMPARE(proxy.rowCount(), 1);
    }

    void csvQuotesOnlyWhatNeedsIt_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Item 3"
                               << "Item 3";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "a\nb"
                                   << "\"a\nb\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        // A tab separates nothing in a comma-separated file, so it needs no quotes there. The same
        // value also goes through the tab-separated writer below, where the tab is the separator.
        QTest::newRow("tab stays bare") << "a\tb"
                                        << "a\tb";
        QTest::newRow("non-ASCII") << "Grüße 東京"
                                   << "Grüße 東京";
        QTest::newRow("empty") << ""
                               << "";
    }
    // Sends one value through both writers. The CSV is compared character by character, since its
    // quoting is the subject; the tab-separated text is read back instead, so only the value has
    // to survive.
    void csvQuotesOnlyWhatNeedsIt() {
        QFETCH(QString, value);
        QFETCH(QString, field);
        ResultTableModel model;
        model.setResult(resultOf({Cells{{"v", value.toStdString()}}}));
        // The header and the row both end in a carriage return and a line feed. An empty value
        // gives "1," and then the line end, without quotes.
        QCOMPARE(QString::fromStdString(csvOf(model)),
                 QStringLiteral("primaryKey,v\r\n1,") + field + QStringLiteral("\r\n"));
        // These are row numbers in the model, not primary keys: row 0 is the one with key 1. The
        // tab-separated text has no header line, so exactly one record is read back.
        const std::vector<int> rows{0};
        QCOMPARE(shelltest::readDelimited(shell::tabSeparated(model, rows), '\t'),
                 (std::vector<std::vector<std::string>>{{"1", value.toStdString()}}));
    }

    void cutDocumentIsClosedWhereItWasCut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("prefix");
        // The text is exactly 11 characters long, so a limit equal to the length cuts nothing.
        QTest::newRow("fits") << "<a><b/></a>" << 11 << "<a><b/></a>";
        // The first 14 characters end in "<c". The unfinished tag is dropped, which leaves 12, and
        // the two elements still open there are closed, the inner one first.
        QTest::newRow("inside a tag")
            << "<a><b x=\"1\"><c>t</c></b></a>" << 14 << "<a><b x=\"1\"></b></a>";
        // The limit falls behind "some". A text that is not complete is dropped whole, not
        // shortened.
        QTest::newRow("inside a text") << "<a><b>some text</b></a>" << 10 << "<a><b></b></a>";
        // The 12 characters include the '>' between p and q. Taking it for the end of the tag
        // would keep half an attribute.
        QTest::newRow("'>' in a value") << "<a><b x=\"p>q\" y=\"r\"/><c/></a>" << 12 << "<a></a>";
        // b is already closed when the cut comes inside "<c", so only a gets an end tag.
        QTest::newRow("after a closed child")
            << "<a><b>t</b><c>u</c></a>" << 13 << "<a><b>t</b></a>";
        // The '>' between a and b lies within the limit but belongs to the comment, which is
        // dropped because its end lies beyond the cut.
        QTest::newRow("inside a comment") << "<a><!-- a > b --><b/></a>" << 12 << "<a></a>";
        // Within the limit the section holds both a '<' and a '>'. Neither may open an element or
        // end the section.
        QTest::newRow("inside CDATA") << "<a><![CDATA[x<y>]]><b/></a>" << 16 << "<a></a>";
        // The declaration takes 21 characters and the cut comes inside the second "<i". The
        // declaration needs no end tag, and the end tags that are added carry the prefix of their
        // elements.
        QTest::newRow("prefixed names")
            << "<?xml version=\"1.0\"?><s:E><s:B><i>1</i><i>2</i></s:B></s:E>" << 41
            << "<?xml version=\"1.0\"?><s:E><s:B><i>1</i></s:B></s:E>";
    }
    void cutDocumentIsClosedWhereItWasCut() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, prefix);
        const std::string closed =
            shell::closedXmlPrefix(text.toStdString(), static_cast<std::size_t>(limit));
        QCOMPARE(QString::fromStdString(closed), prefix);
        // A parser has to accept the closed text as well; pugixml refuses an end tag that does not
        // match its element.
        pugi::xml_document document;
        QVERIFY(document.load_string(closed.c_str()));
        // The beginning as it travelled is the same one, without the end tags.
        const std::string whole = text.toStdString();
        // The result is held as a view, so the text it was cut from needs a named string that
        // outlives it.
        const std::string_view bare = shell::xmlPrefix(whole, static_cast<std::size_t>(limit));
        QVERIFY(whole.starts_with(bare));
        QVERIFY(closed.starts_with(bare));
        // Walks over what was added behind the bare prefix, one tag at a time. For the cut inside
        // a tag it stops at 12 and 16, both "</", and ends at 20. Were a '>' missing, npos + 1
        // would wrap to 0, where the text starts with no end tag, so the check fails and the loop
        // cannot run on.
        for (std::size_t at = bare.size(); at < closed.size(); at = closed.find('>', at) + 1) {
            QVERIFY2(closed.compare(at, 2, "</") == 0, closed.c_str());
        }
    }

    void rawCaptureMasksThePasswordAcrossPiecesAndSpoolsLongBodies() {
        const std::string password = "Split-Secret-9";
        const shell::Redactor redactor = shell::Redactor::ofSecrets({password});
        // This capture is for the long response in the second half; the loop makes captures of its
        // own. The limit given to keeping() is given again to RawExchange::of(), here 64 both
        // times.
        shell::ExchangeCapture capture(redactor, shell::RawExchange::keeping(64));
        // The password stands once in its own element and once in ordinary text, so masking by the
        // element's name alone would leave the second.
        const std::string request =
            "<E><H><Password>" + password + "</Password></H><B><q>" + password + "</q></B></E>";
        capture.onEvent(soap::TraceEvent::RequestHead, "POST /s HTTP/1.1\r\nHost: h\r\n\r\n");
        // Every cut of the request into two pieces.
        for (std::size_t cut = 0; cut <= request.size(); cut += 7) {
            // The cut moves seven bytes at a time from 0 to 77, the length of the request, so the
            // first and the last round have one empty piece. The cuts at 21 and 28 split the
            // password in its element, those at 56 and 63 the one in q.
            shell::ExchangeCapture pieces(redactor, shell::RawExchange::keeping(1024));
            pieces.onEvent(soap::TraceEvent::RequestBody, std::string_view(request).substr(0, cut));
            pieces.onEvent(soap::TraceEvent::RequestBody, std::string_view(request).substr(cut));
            const shell::RawExchange exchange =
                shell::RawExchange::of(pieces.finish(), redactor, 1024);
            QVERIFY(exchange.request.shown().find(password) == std::string::npos);
            QVERIFY(exchange.request.travelled().find(password) == std::string::npos);
            QVERIFY(exchange.request.travelled().find("<Password>********</Password>") !=
                    std::string::npos);
            std::string saved;
            exchange.request.save([&saved](std::string_view piece) { saved.append(piece); });
            QVERIFY(saved.find(password) == std::string::npos);
            // The size is that of the body as sent. Masking puts 8 asterisks for 14 characters, so
            // a count of the masked text would give 65, not 77.
            QCOMPARE(exchange.request.bodyBytes(), std::int64_t(request.size()));
        }

        // A long response: the beginning shown, the whole saved, masked throughout.
        std::string body = "<r>";
        // Each value is a number with the password directly behind it, so the password has to be
        // found in the middle of a text. The body comes to 4697 bytes, far over the limit of 64.
        for (int i = 0; i < 200; ++i) body += "<v>" + std::to_string(i) + password + "</v>";
        body += "</r>";
        capture.onEvent(soap::TraceEvent::RequestBody, "<x/>");
        capture.onEvent(soap::TraceEvent::ResponseHead, "HTTP/1.1 200 OK\r\n\r\n");
        // A piece of 13 bytes is shorter than the password's 14, so no occurrence arrives in one
        // piece.
        for (std::size_t at = 0; at < body.size(); at += 13) {
            capture.onEvent(soap::TraceEvent::ResponseBody, std::string_view(body).substr(at, 13));
        }
        const shell::RawExchange exchange = shell::RawExchange::of(capture.finish(), redactor, 64);
        QVERIFY(exchange.response.cut());
        QCOMPARE(exchange.response.bodyBytes(), std::int64_t(body.size()));
        // The head and the added end tags come on top of the 64, hence the looser bound; it still
        // lies far below the length of the body.
        QVERIFY(exchange.response.shown().size() < 400);
        QVERIFY(exchange.response.travelled().size() < 400);
        QVERIFY(exchange.response.travelled().find(password) == std::string::npos);
        // The head's line ends are shown as bare line feeds. The first value, 25 bytes into the
        // body, fits the limit and so appears complete, with its password masked.
        QVERIFY(
            exchange.response.travelled().starts_with("HTTP/1.1 200 OK\n\n<r><v>0********</v>"));
        std::string saved;
        exchange.response.save([&saved](std::string_view piece) { saved.append(piece); });
        QVERIFY(saved.find(password) == std::string::npos);
        std::string masked = body;
        // Builds the expected text independently of the redactor. The asterisks do not contain the
        // password, so each round leaves one occurrence fewer and the loop ends.
        for (auto at = masked.find(password); at != std::string::npos; at = masked.find(password)) {
            masked.replace(at, password.size(), "********");
        }
        QCOMPARE(saved, "HTTP/1.1 200 OK\n\n" + masked);
    }

    void rawCaptureKeepsTheLastExchangeOfARepeatedRequest() {
        shell::ExchangeCapture capture(shell::Redactor(), shell::RawExchange::keeping());
        // Two rounds go through one capture, as when a request is refused and then repeated. A new
        // request head has to discard the earlier request and its answer together, or the 401
        // would stand beside the second request.
        capture.onEvent(soap::TraceEvent::RequestHead, "POST /a HTTP/1.1\r\n\r\n");
        capture.onEvent(soap::TraceEvent::ResponseHead, "HTTP/1.1 401 Unauthorized\r\n\r\n");
        capture.onEvent(soap::TraceEvent::RequestHead, "POST /b HTTP/1.1\r\n\r\n");
        capture.onEvent(soap::TraceEvent::RequestBody, "<b/>");
        capture.onEvent(soap::TraceEvent::ResponseHead, "HTTP/1.1 200 OK\r\n\r\n");
        const shell::RawExchange exchange = shell::RawExchange::of(capture.finish(), {});
        QVERIFY(exchange.request.shown().starts_with("POST /b"));
        QVERIFY(exchange.response.shown().starts_with("HTTP/1.1 200 OK"));
    }

    void pagingFollowsTheShownPage() {
        using dataquery::Operation;
        using shell::PageStep;
        namespace p = dataquery::parameters;
        const auto page = resultOf({std::nullopt, Cells{}, Cells{}, std::nullopt});  // keys 2, 3
        dataquery::Call shown;
        shown.operation = Operation::select;
        shown.set(p::queryName, "Q");
        shown.set(p::maxCount, 2);
        shown.set(p::reverse, true);  // select takes no direction: its pages read forward
        // Next starts from the last key on the page and previous from the first; the null rows at
        // both ends have no key and are passed over. The page size carries over, the direction
        // does not.
        const auto next = shell::pageCall(PageStep::next, shown, *page);
        QVERIFY(next);
        QCOMPARE(next->operation, Operation::next);
        QCOMPARE(next->number(p::refPrimaryKey), 3);
        QCOMPARE(next->flag(p::reverse), false);
        QCOMPARE(next->number(p::maxCount), 2);
        const auto previous = shell::pageCall(PageStep::previous, shown, *page);
        QVERIFY(previous);
        QCOMPARE(previous->number(p::refPrimaryKey), 2);
        const auto empty = resultOf({});
        // An empty page has no key to go on from, so there is no next page to ask for. Last needs
        // no key and stays possible.
        QVERIFY(!shell::pageCall(PageStep::next, shown, *empty));
        QVERIFY(shell::pageCall(PageStep::last, shown, *empty));
        shown.operation = Operation::test;  // no query to page
        QVERIFY(!shell::pageCall(PageStep::first, shown, *page));
        // The page's label names the same keys paging goes by.
        QCOMPARE(shell::pageKeyRange(*page), (std::pair<std::int32_t, std::int32_t>{2, 3}));
        QVERIFY(!shell::pageKeyRange(*empty));
        // A page made only of null rows has no keys either and counts as empty here.
        QVERIFY(!shell::pageKeyRange(*resultOf({std::nullopt, std::nullopt})));
    }

    // A stored comparison code the form has no symbol for is not taken.
    void storedComparisonOutsideTheCodesIsRefused_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("below") << "-1" << 0;
        QTest::newRow("above") << "5" << 0;
        QTest::newRow("far above") << "99" << 0;
        QTest::newRow("not a number") << "x" << 0;
        // 0 is also what a refused value reads as, so this row cannot show that a code was taken;
        // the rows with 4 and 2 do that.
        QTest::newRow("first") << "0" << 0;
        QTest::newRow("last") << "4" << 4;
        QTest::newRow("middle") << "2" << 2;
    }
    void storedComparisonOutsideTheCodesIsRefused() {
        QFETCH(QString, stored);
        QFETCH(int, read);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Explorer]\nsearchComparison=" + stored.toUtf8() + "\n");
        // Closing writes the buffered text out before the state is read through the path.
        file.close();
        const shell::ExplorerState state = shell::readExplorerState(path);
        QCOMPARE(state.lastCall.number(dataquery::parameters::searchComparison), read);
    }
};

int main(int argc, char** argv) {
    // Nothing here makes a widget, so the application object without a GUI is enough.
    QCoreApplication application(argc, argv);
    ExplorerPartsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "explorer_parts_test.moc"
