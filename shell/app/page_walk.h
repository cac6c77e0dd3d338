// The one walk through a whole query, one page at a time, for suites, diff and clone:
// `first`, then `next` from the last key of each page. A short page (fewer rows than the
// page size) is the last; so is an empty one, which is how a peer whose last page came full
// says it has no more. Only the current page is held. What else a caller checks of the
// paging (a suite's keys, its count) watches the walk as an observer, so each side of a
// comparison is walked once whatever watches it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "shell/app/call_outcome.h"

namespace shell {

class ServiceSession;

// A service whose paging would never end: a page that starts over from where the last
// one began.
class PagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Page {
    CallOutcome outcome;
    // The page's rows, up to the walk's limit; they belong to the outcome's result.
    std::vector<const dataquery::item7*> rows;
};

// Watches a walk page by page.
class PageObserver {
public:
    virtual ~PageObserver() = default;
    // Each page as it came, `number` counted from 1, with all its rows (also those past the
    // walk's limit, and an empty last page). False ends the walk after this page; what it
    // raises ends the walk with that error.
    virtual bool onPage(int number, const CallOutcome& outcome) = 0;
};

// How a walk ended.
enum class WalkEnd {
    running,
    lastPage,  // a short or empty page: the query has no more rows
    noRows,    // a page that is no successful rows result (a fault, none, an unsuccessful one)
    limit,     // the walk's rows reached its limit
    stopped,   // the observer said so
};

class PageWalk {
public:
    // `first` is the call of the first page (a `first` call: query, page size, reverse);
    // `maxRows`, when given, ends the walk after that many rows; `observer`, when given, is
    // told of every page.
    PageWalk(ServiceSession& session, dataquery::Call first,
             const dataquery::DataQueryParams& params,
             std::optional<std::int64_t> maxRows = std::nullopt, PageObserver* observer = nullptr);

    // The next page; none once the walk has ended, and none for an empty last page. A page
    // that is no successful rows result is answered and ends the walk. Raises what the call
    // raises (a SOAP fault is the page's outcome), what the observer raises, and PagingError.
    std::optional<Page> next();

    bool ended() const { return end_ != WalkEnd::running; }
    WalkEnd end() const { return end_; }
    std::int64_t rowsSoFar() const { return rows_; }

private:
    void checkAdvance(std::int32_t last);

    ServiceSession& session_;
    dataquery::Call call_;
    const dataquery::DataQueryParams& params_;
    std::optional<std::int64_t> maxRows_;
    PageObserver* observer_;
    std::int32_t pageSize_;
    int pages_ = 0;
    std::optional<std::int32_t> lastKey_;  // of the page before; none before the first
    // Brent's cycle check over the pages' last keys: a page's last key decides the next
    // page, so a key seen again means the walk goes round for ever. It keeps one key.
    std::optional<std::int32_t> markedKey_;
    std::int64_t stepsSinceMark_ = 0;
    std::int64_t markInterval_ = 1;
    std::int64_t rows_ = 0;
    WalkEnd end_ = WalkEnd::running;
};

}  // namespace shell
