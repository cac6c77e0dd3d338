/*
 * Turns one SOAP request body into one Answer. handle() reads the request, puts it through the
 * token check, and only then decodes the call and passes it to answer(), which picks page,
 * rowCount, browserInfo or test by operation. Those query the store and fill a result object,
 * which is written as the response body. Two kinds of failure stay apart: an unknown query,
 * browser or search comparison is a normal response carrying an errorMessage, with the default
 * status 200, while a refused token or an exception becomes a fault with status 500.
 */
#include "mock/service.h"

#include <algorithm>
#include <optional>

#include "mock/response_writer.h"
#include "wsse/security.h"

namespace mock {

namespace {

using dataquery::DataQueryBrowserInfo;
using dataquery::DataQueryCountResult;
using dataquery::DataQueryResult;
using dataquery::Operation;
namespace p = dataquery::parameters;

// Columns and values are paired by position, and the loop stops at the shorter list: three
// described columns and two values give a record with two columns.
std::shared_ptr<dataquery::item7> toRecord(const BrowserDescription& browser, const Row& row) {
    auto record = std::make_shared<dataquery::item7>();
    record->primaryKey = row.primaryKey;
    for (std::size_t i = 0; i < browser.columns.size() && i < row.values.size(); ++i) {
        auto column = std::make_shared<dataquery::item6>();
        column->columnAlias = browser.columns[i].name;
        column->columnType = browser.columns[i].type;
        // NULL goes as a nil value, as the peer sends one, never as the empty text.
        column->columnValueNil = !row.values[i].has_value();
        column->columnValue = row.values[i].value_or(std::string());
        record->columns.push_back(std::move(column));
    }
    return record;
}

DataQueryResult rowsResult(const BrowserDescription& browser, const std::vector<Row>& rows) {
    DataQueryResult result;
    result.successful = true;
    for (const Row& row : rows) result.rows.push_back(toRecord(browser, row));
    return result;
}

// Leaves successful at its default and the rows empty. failureOf later reads the flag, not the
// message, to tell a failure.
DataQueryResult failedResult(std::string message) {
    DataQueryResult result;
    result.errorMessage = std::move(message);
    return result;
}

// Texts from a request, fit for one log line: printable and short.
std::string printable(std::string_view text) {
    // Control bytes such as a line break become '?', so request text cannot split a log line. The
    // cast matters where char is signed: bytes from 0x80 up would be negative there and count as
    // control bytes. The limit is in bytes: a text of 130 gives its first 120 and "...".
    std::string out;
    for (const char c : text.substr(0, 120)) {
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    if (text.size() > 120) out += "...";
    return out;
}
std::string logged(std::string_view text) {
    return "'" + printable(text) + "'";
}

// The error message of an unsuccessful result; none for a successful one.
template <class Result>
std::optional<std::string> failureOf(const Result& result) {
    if (result.successful) return std::nullopt;
    return result.errorMessage;
}

std::string failureOutcome(const std::string& message) {
    return "failed: " + logged(message);
}

// The operation name is empty when reading failed before it was known; the log line then starts
// with "?". The name comes from the request, so it too goes through printable.
Answer faultAnswer(const std::string& operation, const Fault& fault) {
    Answer answer;
    answer.operation = dataquery::findOperation(operation);
    answer.status = 500;
    answer.logLine = (operation.empty() ? std::string("?") : printable(operation)) + " fault " +
                     fault.code + ": " + logged(fault.text);
    answer.body = writeFault(fault);
    return answer;
}

}  // namespace

// The store is held by reference and must outlive the service.
MockService::MockService(BrowserStore& store, Account account, SecurityPolicy security)
    : store_(store), security_(std::move(account), std::move(security)) {}

DataQueryResult MockService::page(const dataquery::Call& call) {
    const std::string& queryName = call.text(p::queryName);
    const BrowserDescription* browser = store_.findQuery(queryName);
    if (browser == nullptr) return failedResult("Unknown query '" + queryName + "'");
    const Operation op = call.operation;
    // Only an upper bound: 25000 becomes 10000 and 50 stays 50, while zero or a negative count
    // reaches the store unchanged.
    const std::int32_t maxCount = std::min(call.number(p::maxCount), maxPageRows);
    // For select the reverse flag is not even read, and the order is always ascending.
    const bool forward = !(op != Operation::select && call.flag(p::reverse));
    const std::int32_t reference = call.number(p::refPrimaryKey);
    // The query's order is ascending keys, descending with reverse; "after" follows it.
    const KeyComparison after = forward ? KeyComparison::greater : KeyComparison::less;
    const KeyComparison atOrAfter =
        forward ? KeyComparison::greaterOrEqual : KeyComparison::lessOrEqual;
    // With reverse, keys 1 to 5 are listed 5, 4, 3, 2, 1. For reference 3 the rows after it are
    // then 2 and 1 (less), and those before it 5 and 4 (greater).
    const KeyComparison before = forward ? KeyComparison::less : KeyComparison::greater;
    const KeyComparison atOrBefore =
        forward ? KeyComparison::lessOrEqual : KeyComparison::greaterOrEqual;

    std::vector<Row> rows;
    // Rows before a point are fetched walking backwards, then put back in the query's order.
    const auto backwards = [&](std::optional<KeyComparison> comparison) {
        // The limit has to cut at the far end, away from the reference. With keys 1 to 10,
        // reference 8 and maxCount 3, walking down gives 7, 6, 5, put back as 5, 6, 7; walking up
        // from the start would give 1, 2, 3.
        rows = store_.rows(*browser, !forward, comparison, reference, maxCount);
        std::reverse(rows.begin(), rows.end());
    };
    if (op == Operation::first || op == Operation::select) {
        rows = store_.rows(*browser, forward, std::nullopt, 0, maxCount);
    } else if (op == Operation::last) {
        // Without a comparison the walk starts at the end of the order: keys 1 to 10 with maxCount
        // 3 give 10, 9, 8, returned as 8, 9, 10.
        backwards(std::nullopt);
    } else if (op == Operation::next) {
        rows = store_.rows(*browser, forward, after, reference, maxCount);
    } else if (op == Operation::previous) {
        backwards(before);
    } else if (op == Operation::search) {
        // The codes speak of the query's order, not of key size: with reverse, code 0 selects keys
        // smaller than the reference. Codes 0 and 1 page onwards from the reference, while 3 and 4
        // return the page that ends at it.
        switch (call.number(p::searchComparison)) {
            case 0:
                rows = store_.rows(*browser, forward, after, reference, maxCount);
                break;
            case 1:
                rows = store_.rows(*browser, forward, atOrAfter, reference, maxCount);
                break;
            case 2:
                rows = store_.rows(*browser, forward, KeyComparison::equal, reference, maxCount);
                break;
            case 3:
                backwards(atOrBefore);
                break;
            case 4:
                backwards(before);
                break;
            default:
                return failedResult("Unknown search comparison " +
                                    std::to_string(call.number(p::searchComparison)) +
                                    " (0 '>', 1 '>=', 2 '=', 3 '<=', 4 '<')");
        }
    }
    // An operation other than the six tested above would come out here as a successful, empty
    // page; answer() sends none of those.
    return rowsResult(*browser, rows);
}

DataQueryCountResult MockService::rowCount(const dataquery::Call& call) {
    DataQueryCountResult result;
    const std::string& queryName = call.text(p::queryName);
    const BrowserDescription* browser = store_.findQuery(queryName);
    if (browser == nullptr) {
        result.errorMessage = "Unknown query '" + queryName + "'";
        return result;
    }
    // The page limit does not apply to the count.
    result.rowCount = store_.count(*browser);
    result.successful = true;
    return result;
}

// Looks up by browser name, unlike page and rowCount, which take a query name. The queryName
// returned here is the one to pass to them.
DataQueryBrowserInfo MockService::browserInfo(const dataquery::Call& call) {
    DataQueryBrowserInfo info;
    const std::string& browserName = call.text(p::browserName);
    const BrowserDescription* browser = store_.findBrowser(browserName);
    if (browser == nullptr) {
        info.errorMessage = "Unknown browser '" + browserName + "'";
        return info;
    }
    info.queryName = browser->queryName;
    for (const FilterDescription& described : browser->filters) {
        auto filter = std::make_shared<dataquery::item8>();
        filter->caption = described.caption;
        filter->id = described.id;
        filter->list = described.list;
        filter->range = described.range;
        filter->type_ = described.type;
        info.filters.push_back(std::move(filter));
    }
    info.successful = true;
    return info;
}

DataQueryResult MockService::test() {
    // The test query: the first two rows of the first browser described.
    if (store_.browsers().empty()) return failedResult("The database describes no browser");
    const BrowserDescription& browser = store_.browsers().front();
    return rowsResult(browser, store_.rows(browser, true, std::nullopt, 0, 2));
}

// Each case builds its result first, then takes from it the row number and failure text for the
// log line, so log and response agree.
MockService::Outcome MockService::answer(const dataquery::Call& call) {
    switch (call.operation) {
        case Operation::next:
        case Operation::previous:
        case Operation::search:
        case Operation::first:
        case Operation::last:
        case Operation::select: {
            auto result = std::make_shared<DataQueryResult>(page(call));
            return {result, call.text(p::queryName), result->rows.size(), failureOf(*result)};
        }
        case Operation::test: {
            auto result = std::make_shared<DataQueryResult>(test());
            return {result, std::nullopt, result->rows.size(), failureOf(*result)};
        }
        case Operation::getRowCount: {
            auto result = std::make_shared<DataQueryCountResult>(rowCount(call));
            // The log's rows figure is the count itself, so a successful count of 250 logs
            // rows=250; a failed one logs 0.
            const auto rows = result->successful ? static_cast<std::size_t>(result->rowCount) : 0;
            return {result, call.text(p::queryName), rows, failureOf(*result)};
        }
        case Operation::getBrowserQueryInfo: {
            auto result = std::make_shared<DataQueryBrowserInfo>(browserInfo(call));
            // Here the rows figure in the log is the number of filters.
            return {result, call.text(p::browserName), result->filters.size(), failureOf(*result)};
        }
    }
    // Reached only by a value outside the cases above; handle() turns it into a client fault.
    throw RequestError("unknown operation");
}

Answer MockService::handle(std::string_view requestBody) noexcept {
    // Declared outside the try so the handlers can still name the operation when a later step
    // throws.
    std::string operation;
    try {
        const RequestReader request(requestBody);
        operation = request.operationName();
        // Checked before request.call(), so a request with a refused token gets the security fault
        // even if its parameters are unreadable too.
        if (const std::optional<Fault> fault = security_.faultFor(request)) {
            return faultAnswer(operation, *fault);
        }
        const dataquery::Call call = request.call();
        const Outcome outcome = answer(call);
        Answer answer;
        answer.operation = call.operation;
        answer.body = writeResponse(call.operation, outcome.result.get());
        // An unsuccessful result is logged here as well, for example with rows=0 and "failed:"
        // plus its message.
        answer.logLine = std::string(dataquery::operationInfo(call.operation).name) +
                         (outcome.subject ? " query=" + logged(*outcome.subject) : std::string()) +
                         " rows=" + std::to_string(outcome.rows) + " " +
                         (outcome.failure ? failureOutcome(*outcome.failure) : "ok");
        return answer;
    } catch (const RequestError& e) {
        // A RequestError is the sender's mistake and gets the Client code; the handlers below use
        // Server. The empty fields are the prefix and namespace that only the wsse codes fill.
        return faultAnswer(operation, {"soapenv:Client", "", "", e.what()});
    } catch (const std::exception& e) {
        return faultAnswer(operation, {"soapenv:Server", "", "",
                                       std::string("The mock service failed: ") + e.what()});
    } catch (...) {
        return faultAnswer(operation,
                           {"soapenv:Server", "", "", "The mock service failed unexpectedly"});
    }
}

}  // namespace mock
