#include "shell/suite/query_walk.h"

#include <unordered_set>

#include "dataquery/result_status.h"
#include "shell/app/page_walk.h"
#include "shell/compare/service_comparison.h"
#include "shell/suite/case_judge.h"
#include "soap/errors.h"

namespace shell::suite {

namespace {

namespace p = dataquery::parameters;
using dataquery::Operation;

// Past this many, further paging faults are counted, not listed.
constexpr std::size_t listedFaults = 10;

// The suite's checks of a walk, told each page as the walk reads it; they stop the walk at
// the first page that is no page of rows, a full page with no new key, or past the cap.
class PagingChecks : public PageObserver {
public:
    PagingChecks(const Expectations& expect, std::int32_t pageSize, bool descending)
        : expect_(expect),
          pageSize_(pageSize),
          descending_(descending),
          cap_(expect.maxRows.value_or(defaultWalkCap)) {}

    bool onPage(int number, const CallOutcome& outcome) override {
        if (outcome.fault) {
            // A fault ends the case as an error, as any call's fault does.
            soap::SoapFault fault(outcome.fault->text);
            fault.faultCode = outcome.fault->code;
            throw fault;
        }
        const auto status = dataquery::statusOf(outcome.result.get());
        if (!status || status->rows == nullptr) {
            outcome_.failures.push_back("page " + std::to_string(number) +
                                        ": expected a page of rows, got none");
            return false;
        }
        if (!status->successful) {
            outcome_.failures.push_back("page " + std::to_string(number) +
                                        ": expected success, got " + quoted(status->errorMessage));
            return false;
        }
        const std::size_t seenBefore = seen_.size();
        if (take(*status->rows, number) < pageSize_) {
            ended_ = true;
            return true;
        }
        // A full page of nothing new: paging on from it would ask for the same page again.
        if (seen_.size() == seenBefore) {
            outcome_.failures.push_back("page " + std::to_string(number) +
                                        ": a full page without a new key; the paging does "
                                        "not move on");
            return false;
        }
        if (outcome_.rows > cap_) {
            outcome_.failures.push_back("rows: the walk did not end within " +
                                        std::to_string(cap_) + " rows");
            return false;
        }
        return true;
    }

    // The walk's rows a side reads: one past the cap, so that a walk of exactly the cap's
    // rows still ends by its own last page.
    std::int64_t rowLimit() const { return cap_ + 1; }

    // After the walk: the total and the page before the last checked when the walk came to
    // its last page, then the case's expectations.
    WalkOutcome finish(ServiceSession& session, const CaseCall& first) {
        if (faults_ > listedFaults) {
            outcome_.failures.push_back("... and " + std::to_string(faults_ - listedFaults) +
                                        " more paging faults");
        }
        if (ended_) checkConsistency(session, first);
        judgeRowCount(expect_, outcome_.rows, outcome_.failures);
        if (expect_.keys && *expect_.keys != keys_) {
            outcome_.failures.push_back("keys: expected " + keyList(*expect_.keys) + ", got " +
                                        keyList(keys_));
        }
        reportMissingCells(expect_, cellsFound_, outcome_.failures);
        return std::move(outcome_);
    }

private:
    void fault(const std::string& text) {
        if (++faults_ <= listedFaults) outcome_.failures.push_back(text);
    }

    // The page's keys checked and counted; answers how many rows it has.
    std::int64_t take(const dataquery::DataQueryResult& page, int number) {
        std::vector<std::int32_t> keys;
        for (const auto& row : page.rows) {
            if (!row) continue;
            const std::int32_t key = row->primaryKey;
            if (!seen_.insert(key).second) {
                fault("keys: " + std::to_string(key) + " came twice (page " +
                      std::to_string(number) + ")");
            } else if (outcome_.lastKey &&
                       (descending_ ? key > *outcome_.lastKey : key < *outcome_.lastKey)) {
                fault("keys: " + std::to_string(key) + " came after " +
                      std::to_string(*outcome_.lastKey) + " (page " + std::to_string(number) +
                      "), against the query's order");
            }
            if (!outcome_.firstKey) outcome_.firstKey = key;
            outcome_.lastKey = key;
            keys.push_back(key);
            if (expect_.keys) keys_.push_back(key);
        }
        judgeCells(expect_, page, cellsFound_, outcome_.failures);
        outcome_.rows += static_cast<std::int64_t>(keys.size());
        if (!keys.empty()) {
            pageBefore_ = std::move(lastPage_);
            lastPage_ = std::move(keys);
        }
        return static_cast<std::int64_t>(page.rows.size());
    }

    void checkConsistency(ServiceSession& session, CaseCall call) {
        call.call.operation = Operation::getRowCount;
        const auto counted = session.call(call.call, call.params);
        const auto count = dataquery::statusOf(counted.get());
        if (!count || !count->count || !count->successful) {
            outcome_.failures.emplace_back("getRowCount: expected a count, got none");
        } else if (*count->count != outcome_.rows) {
            outcome_.failures.push_back("rows: the walk read " + std::to_string(outcome_.rows) +
                                        ", getRowCount says " + std::to_string(*count->count));
        }
        if (lastPage_.empty()) return;
        call.call.operation = Operation::previous;
        call.call.set(p::refPrimaryKey, lastPage_.front());
        const auto before = session.call(call.call, call.params);
        const auto page = dataquery::statusOf(before.get());
        std::vector<std::int32_t> keys;
        if (page && page->rows != nullptr) {
            for (const auto& row : page->rows->rows) {
                if (row) keys.push_back(row->primaryKey);
            }
        }
        if (keys != pageBefore_) {
            outcome_.failures.push_back("previous from key " + std::to_string(lastPage_.front()) +
                                        ": expected " + keyList(pageBefore_) + ", got " +
                                        keyList(keys));
        }
    }

    const Expectations& expect_;
    std::int64_t pageSize_;
    bool descending_;
    std::int64_t cap_;
    WalkOutcome outcome_;
    bool ended_ = false;  // a short page came: the walk reached the query's end
    std::unordered_set<std::int32_t> seen_;
    std::vector<std::int32_t> keys_;  // only when the case expects the keys
    std::vector<std::int32_t> lastPage_;
    std::vector<std::int32_t> pageBefore_;
    std::vector<bool> cellsFound_;
    std::size_t faults_ = 0;
};

}  // namespace

WalkOutcome walkQuery(const SuiteCase& item, const Arguments* row, const VariableLookup& variables,
                      ServiceSession& session, ServiceSession* other) {
    Arguments arguments = item.arguments;
    arguments.push_back({"query", item.walkQuery});
    const CaseCall first = makeCaseCall(Operation::first, arguments, row, variables,
                                        session.settings().service.browserName);
    const std::int32_t pageSize = first.call.number(p::maxCount);
    if (pageSize < 1) {
        WalkOutcome outcome;
        outcome.failures.emplace_back("max: a walk needs pages of at least 1 row");
        return outcome;
    }
    PagingChecks checks(item.expect, pageSize, first.call.flag(p::reverse));
    std::optional<Comparison> comparison;
    if (other != nullptr) {
        ComparisonRequest request{first.call, first.params, true, checks.rowLimit(), {}, &checks};
        comparison = compareServices(session, *other, request);
    } else {
        PageWalk walk(session, first.call, first.params, checks.rowLimit(), &checks);
        while (!walk.ended()) walk.next();
    }
    WalkOutcome outcome = checks.finish(session, first);
    outcome.comparison = std::move(comparison);
    return outcome;
}

}  // namespace shell::suite
