#include "shell/app/page_walk.h"

#include <string>

#include "shell/app/service_side.h"

namespace shell {

namespace p = dataquery::parameters;

PageWalk::PageWalk(ServiceSide& side, dataquery::Call first,
                   const dataquery::DataQueryParams& params, std::optional<std::int64_t> maxRows)
    : side_(side), call_(std::move(first)), params_(params), maxRows_(maxRows) {
    call_.operation = dataquery::Operation::first;
    if (maxRows_ && *maxRows_ <= 0) ended_ = true;
}

std::optional<Page> PageWalk::next() {
    if (ended_ || (maxRows_ && rows_ >= *maxRows_)) {
        ended_ = true;
        return std::nullopt;
    }
    if (lastKey_) {
        call_.operation = dataquery::Operation::next;
        call_.set(p::refPrimaryKey, *lastKey_);
    }
    Page page;
    page.outcome = callForOutcome(side_, call_, params_);
    const dataquery::DataQueryResult* result = page.outcome.successfulRows();
    if (result == nullptr) {
        ended_ = true;
        return page;
    }
    for (const auto& row : result->rows) {
        if (!row) continue;
        if (maxRows_ && rows_ >= *maxRows_) break;
        page.rows.push_back(row.get());
        ++rows_;
    }
    if (page.rows.empty()) {
        ended_ = true;
        return std::nullopt;
    }
    const std::int32_t last = page.rows.back()->primaryKey;
    // A `next` that answers the row it was asked to go past would page forever.
    if (lastKey_ && last == *lastKey_) {
        throw PagingError("the paging of " + side_.label() + " does not advance past the key " +
                          std::to_string(last));
    }
    if (markedKey_ && last == *markedKey_) {
        throw PagingError("the paging of " + side_.label() + " comes back to the key " +
                          std::to_string(last) + " and would never end");
    }
    if (++stepsSinceMark_ == markInterval_) {
        markedKey_ = last;
        markInterval_ *= 2;
        stepsSinceMark_ = 0;
    }
    lastKey_ = last;
    return page;
}

}  // namespace shell
