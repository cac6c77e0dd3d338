/*
 * Pages through a query with one call object, changed after the first page to ask for what follows
 * the last key seen. Each next() fetches at most one page, shows it to the observer, collects its
 * filled rows up to the limit and settles whether the walk is over. checkAdvance records the key
 * the following request starts from.
 */
#include "shell/app/page_walk.h"

#include <string>
#include <utility>

#include "shell/app/service_session.h"

namespace shell {

namespace p = dataquery::parameters;

PageWalk::PageWalk(ServiceSession& session, dataquery::Call first,
                   const dataquery::DataQueryParams& params, std::optional<std::int64_t> maxRows,
                   PageObserver* observer)
    : session_(session),
      call_(std::move(first)),
      params_(params),
      maxRows_(maxRows),
      observer_(observer),
      pageSize_(call_.number(p::maxCount)) {
    call_.operation = dataquery::Operation::first;
}

std::optional<Page> PageWalk::next() {
    // Tested before the call, so a limit of 0 ends the walk without asking for a page.
    if (end_ == WalkEnd::running && maxRows_ && rows_ >= *maxRows_) end_ = WalkEnd::limit;
    if (end_ != WalkEnd::running) return std::nullopt;
    if (lastKey_) {
        call_.operation = dataquery::Operation::next;
        call_.set(p::refPrimaryKey, *lastKey_);
    }
    Page page;
    page.outcome = callForOutcome(session_, call_, params_);
    const bool goOn = observer_ == nullptr || observer_->onPage(++pages_, page.outcome);
    const dataquery::DataQueryResult* result = page.outcome.successfulRows();
    if (result == nullptr) {
        end_ = WalkEnd::noRows;
        return page;
    }
    for (const auto& row : result->rows) {
        if (!row) continue;
        if (maxRows_ && rows_ >= *maxRows_) break;
        page.rows.push_back(row.get());
        ++rows_;
    }
    // The array's slots count, empty ones too: a peer that leaves one empty still sent a
    // full page.
    const bool shortPage = std::cmp_less(result->rows.size(), pageSize_);
    // An array of nothing but empty slots also ends the walk: it gives no key to go on from.
    if (page.rows.empty() || shortPage) {
        end_ = WalkEnd::lastPage;
        if (page.rows.empty()) return std::nullopt;
        return page;
    }
    // Reached only by a full page with rows, so a short page ends as lastPage even when the
    // observer said no.
    if (!goOn) {
        end_ = WalkEnd::stopped;
        return page;
    }
    if (maxRows_ && rows_ >= *maxRows_) {
        end_ = WalkEnd::limit;
        return page;
    }
    checkAdvance(page.rows.back()->primaryKey);
    return page;
}

void PageWalk::checkAdvance(std::int32_t last) {
    // A `next` that answers the row it was asked to go past would page forever.
    if (lastKey_ && last == *lastKey_) {
        throw PagingError("the paging of " + session_.label() + " does not advance past the key " +
                          std::to_string(last));
    }
    if (markedKey_ && last == *markedKey_) {
        throw PagingError("the paging of " + session_.label() + " comes back to the key " +
                          std::to_string(last) + " and would never end");
    }
    // Marks fall on pages 1, 3, 7, 15. Last keys 10, 20, 30, 10, 20, 30 mark 10, then 30, and the
    // sixth page meets the mark.
    if (++stepsSinceMark_ == markInterval_) {
        markedKey_ = last;
        markInterval_ *= 2;
        stepsSinceMark_ = 0;
    }
    lastKey_ = last;
}

}  // namespace shell
