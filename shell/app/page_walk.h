// A walk through a whole query, one page at a time: `first`, then `next` from the last
// key of each page, until a page comes back empty. Only the current page is held.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "shell/app/call_outcome.h"

namespace shell {

class ServiceSide;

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

class PageWalk {
public:
    // `first` is the call of the first page (a `first` call: query, page size, reverse);
    // `maxRows`, when given, ends the walk after that many rows.
    PageWalk(ServiceSide& side, dataquery::Call first, const dataquery::DataQueryParams& params,
             std::optional<std::int64_t> maxRows = std::nullopt);

    // The next page; none once the walk has ended. A page that is no successful rows
    // result (a fault, no result, an unsuccessful one) is answered and ends the walk.
    // Raises what the call raises, and PagingError.
    std::optional<Page> next();

    bool ended() const { return ended_; }
    std::int64_t rowsSoFar() const { return rows_; }

private:
    ServiceSide& side_;
    dataquery::Call call_;
    const dataquery::DataQueryParams& params_;
    std::optional<std::int64_t> maxRows_;
    std::optional<std::int32_t> lastKey_;  // of the page before; none before the first
    // Brent's cycle check over the pages' last keys: a page's last key decides the next
    // page, so a key seen again means the walk goes round for ever. It keeps one key.
    std::optional<std::int32_t> markedKey_;
    std::int64_t stepsSinceMark_ = 0;
    std::int64_t markInterval_ = 1;
    std::int64_t rows_ = 0;
    bool ended_ = false;
};

}  // namespace shell
