/*
 * Copies browsers from a query service into a file for the mock. Each browser is described,
 * counted and then read page by page, with the rows passed straight to the writer. All browsers
 * share one session and one writer, and the commit comes after the last of them, so a failure or a
 * cancellation leaves by exception before anything is committed. Failures of the service or the
 * store surface as CloneError, a cancellation as soap::SilentAbort.
 */
#include "shell/app/browser_clone.h"

#include <memory>

#include "browserdb/browser_writer.h"
#include "dataquery/call.h"
#include "shell/app/page_walk.h"
#include "shell/app/params_json.h"
#include "shell/app/service_session.h"
#include "soap/errors.h"

namespace shell {

namespace {

namespace p = dataquery::parameters;
using dataquery::Operation;

// Does nothing when no flag was supplied. Throwing, rather than returning a status, unwinds past
// the commit from any depth.
void stopIfCancelled(const CloneOptions& options) {
    if (options.cancelled != nullptr && options.cancelled->load()) throw soap::SilentAbort();
}

// The order matters: a fault is reported first, then a missing result, and the service's own
// message is used only when there was a result.
std::string failureText(const std::string& browser, const CallOutcome& outcome,
                        std::string_view errorMessage) {
    if (outcome.fault) {
        return "browser '" + browser + "': the service answered the fault " + outcome.fault->code +
               ": " + outcome.fault->text;
    }
    if (!outcome.result) return "browser '" + browser + "': the service returned no result";
    return "browser '" + browser + "': the service says: " + std::string(errorMessage);
}

// Returns the description without columns; these are filled in from the first row. The browser
// keeps the name it was asked for, while the query name comes from the answer and is used for the
// later calls.
mock::BrowserDescription describe(ServiceSession& side, const std::string& browser,
                                  const dataquery::DataQueryParams& params) {
    dataquery::Call call(Operation::getBrowserQueryInfo);
    call.set(p::browserName, browser);
    const CallOutcome outcome = callForOutcome(side, call, params);
    const std::optional<dataquery::ResultStatus> status = outcome.status();
    if (!status || status->description == nullptr || !status->successful) {
        // The service's error message, when it described the browser at all.
        throw CloneError(failureText(
            browser, outcome,
            status && status->description != nullptr ? status->errorMessage : std::string_view()));
    }
    const dataquery::DataQueryBrowserInfo* info = status->description;
    mock::BrowserDescription description;
    description.browserName = browser;
    description.queryName = info->queryName;
    for (const auto& filter : info->filters) {
        if (!filter) continue;
        description.filters.push_back(
            {filter->id, filter->caption, filter->type_, filter->range, filter->list});
    }
    return description;
}

// The total only feeds the progress report, so a failed count gives an empty value and the clone
// goes on.
std::optional<std::int32_t> countRows(ServiceSession& side, const std::string& query,
                                      const dataquery::DataQueryParams& params) {
    dataquery::Call call(Operation::getRowCount);
    call.set(p::queryName, query);
    const CallOutcome outcome = callForOutcome(side, call, params);
    const std::optional<dataquery::ResultStatus> status = outcome.status();
    if (!status || !status->successful) return std::nullopt;
    return status->count;
}

// Missing columns are skipped here just as in the loop that collects a row's values, which keeps
// names and values aligned.
std::vector<mock::ColumnDescription> columnsOf(const dataquery::item7& row) {
    std::vector<mock::ColumnDescription> columns;
    for (const auto& column : row.columns) {
        if (column) columns.push_back({column->columnAlias, column->columnType});
    }
    return columns;
}

ClonedBrowser cloneOne(ServiceSession& side, mock::BrowserWriter& writer,
                       const std::string& browser, const CloneOptions& options,
                       const dataquery::DataQueryParams& params) {
    mock::BrowserDescription description = describe(side, browser, params);
    stopIfCancelled(options);
    const std::optional<std::int32_t> total = countRows(side, description.queryName, params);
    ClonedBrowser cloned{browser, description.queryName, 0};

    dataquery::Call first(Operation::first);
    first.set(p::queryName, description.queryName);
    // The page size bounds one request, while maxRows is handed to the walk as the limit for the
    // whole browser.
    first.set(p::maxCount, options.pageSize);
    first.set(p::reverse, false);
    PageWalk walk(side, first, params, options.maxRows);
    // The browser can be begun in the file only once a row has shown its columns, so this stays
    // false until the first row arrives.
    bool begun = false;
    // Holds views into the current row's text, not copies, so it is refilled for each row while
    // the page is alive.
    std::vector<std::optional<std::string_view>> values;
    try {
        while (true) {
            stopIfCancelled(options);
            std::optional<Page> page = walk.next();
            if (!page) break;
            // A page without successful rows ends the clone, even if earlier pages were already
            // written.
            if (page->outcome.successfulRows() == nullptr) {
                const std::optional<dataquery::ResultStatus> status = page->outcome.status();
                throw CloneError(failureText(
                    browser, page->outcome,
                    status && status->rows ? status->errorMessage : std::string_view()));
            }
            for (const dataquery::item7* row : page->rows) {
                if (!begun) {
                    description.columns = columnsOf(*row);
                    writer.beginBrowser(description);
                    begun = true;
                }
                // The mock's table has one column set: every row must show the same.
                if (columnsOf(*row) != description.columns) {
                    throw CloneError("browser '" + browser + "': the row of key " +
                                     std::to_string(row->primaryKey) +
                                     " has other columns than the first row");
                }
                values.clear();
                for (const auto& column : row->columns) {
                    // A nil value stays nil (NULL), never the empty text.
                    if (column) {
                        values.push_back(column->columnValueNil ? std::nullopt
                                                                : std::optional<std::string_view>(
                                                                      column->columnValue));
                    }
                }
                writer.addRow(row->primaryKey, values);
                ++cloned.rows;
            }
            // Called once a page, after its rows are added; the total may be empty.
            if (options.progress) options.progress(browser, cloned.rows, total);
        }
    } catch (const mock::StoreError& error) {
        // Adds the browser's name, which the handler in cloneBrowsers could not supply.
        throw CloneError("browser '" + browser + "': " + error.what());
    }
    if (!begun) {
        throw CloneError("browser '" + browser +
                         "' has no rows, and only rows show the columns the mock needs");
    }
    return cloned;
}

}  // namespace

std::vector<ClonedBrowser> cloneBrowsers(ServiceSession& side, const CloneOptions& options) {
    // Taken from a default call and shared by the requests of all browsers.
    const dataquery::DataQueryParams params = paramsOf(dataquery::Call());
    std::vector<ClonedBrowser> cloned;
    try {
        mock::BrowserWriter writer(options.file);
        for (const std::string& browser : options.browsers) {
            cloned.push_back(cloneOne(side, writer, browser, options, params));
        }
        // A last check, so a cancellation during the final page still prevents the commit.
        stopIfCancelled(options);
        writer.commit();
    } catch (const mock::StoreError& error) {
        throw CloneError(error.what());
    }
    return cloned;
}

}  // namespace shell
