#include "shell/suite/query_walk.h"

#include <unordered_set>

#include "dataquery/result_status.h"
#include "shell/suite/case_judge.h"

namespace shell::suite {

namespace {

namespace p = dataquery::parameters;
using dataquery::Operation;

// Past this many, further paging faults are counted, not listed.
constexpr std::size_t listedFaults = 10;

class Walk {
public:
    Walk(const SuiteCase& item, SuiteConnection& connection)
        : expect_(item.expect), connection_(connection) {}

    WalkOutcome run(CaseCall call) {
        const std::int32_t pageSize = call.call.number(p::maxCount);
        if (pageSize < 1) {
            outcome_.failures.emplace_back("max: a walk needs pages of at least 1 row");
            return std::move(outcome_);
        }
        descending_ = call.call.flag(p::reverse);
        const std::int64_t cap = expect_.maxRows.value_or(defaultWalkCap);
        bool ended = false;
        for (int page = 1;; ++page) {
            const std::shared_ptr<soap::Remotable> result = connection_.call(call);
            const auto status = dataquery::statusOf(result.get());
            if (!status || status->rows == nullptr) {
                outcome_.failures.push_back("page " + std::to_string(page) +
                                            ": expected a page of rows, got none");
                break;
            }
            if (!status->successful) {
                outcome_.failures.push_back("page " + std::to_string(page) +
                                            ": expected success, got " +
                                            quoted(status->errorMessage));
                break;
            }
            const std::size_t seenBefore = seen_.size();
            const std::int64_t rows = take(*status->rows, page);
            if (rows < pageSize) {
                ended = true;
                break;
            }
            // A full page of nothing new: paging on from it would ask for the same page again.
            if (seen_.size() == seenBefore) {
                outcome_.failures.push_back("page " + std::to_string(page) +
                                            ": a full page without a new key; the paging does "
                                            "not move on");
                break;
            }
            if (outcome_.rows > cap) {
                outcome_.failures.push_back("rows: the walk did not end within " +
                                            std::to_string(cap) + " rows");
                break;
            }
            call.call.operation = Operation::next;
            call.call.set(p::refPrimaryKey, *outcome_.lastKey);
        }
        if (faults_ > listedFaults) {
            outcome_.failures.push_back("... and " + std::to_string(faults_ - listedFaults) +
                                        " more paging faults");
        }
        if (ended) checkConsistency(call);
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

    void checkConsistency(CaseCall call) {
        call.call.operation = Operation::getRowCount;
        const auto counted = connection_.call(call);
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
        const auto before = connection_.call(call);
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
    SuiteConnection& connection_;
    WalkOutcome outcome_;
    bool descending_ = false;
    std::unordered_set<std::int32_t> seen_;
    std::vector<std::int32_t> keys_;  // only when the case expects the keys
    std::vector<std::int32_t> lastPage_;
    std::vector<std::int32_t> pageBefore_;
    std::vector<bool> cellsFound_;
    std::size_t faults_ = 0;
};

}  // namespace

WalkOutcome walkQuery(const SuiteCase& item, const Arguments* row, const VariableLookup& variables,
                      SuiteConnection& connection) {
    Arguments arguments = item.arguments;
    arguments.push_back({"query", item.walkQuery});
    CaseCall call = makeCaseCall(Operation::first, arguments, row, variables,
                                 connection.settings().service.browserName);
    return Walk(item, connection).run(std::move(call));
}

}  // namespace shell::suite
