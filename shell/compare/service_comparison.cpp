/*
 * Puts the same request to two services and gathers what differs into one Comparison.
 * compareServices picks a single call or a walk over pages; both reach the sides through
 * onBothSides, which runs them at the same time and turns a raised error into SideTrouble. Each
 * case gets its facts, row counts and failures, while a RowMatcher pairs the rows and fills the
 * summary when its finish is called. A fault that arrives as an outcome is compared, not raised.
 */
#include "shell/compare/service_comparison.h"

#include <chrono>
#include <future>
#include <utility>

#include "shell/app/page_walk.h"
#include "shell/app/service_session.h"
#include "shell/compare/outcome_facts.h"
#include "shell/compare/row_matcher.h"

namespace shell {

namespace {

// Runs `call` for both sides at once; the first side that raised is the trouble.
template <class Result, class Call>
std::pair<Result, Result> onBothSides(ServiceSession& left, ServiceSession& right, Call call) {
    // The left call runs on a thread of its own, the right one on this thread. Both use the same
    // `call`, so it must not change anything the two sides share; compareWalk keeps to this with a
    // walk per side.
    auto leftDone = std::async(std::launch::async, [&] { return call(left, 0); });
    std::optional<Result> rightResult;
    std::exception_ptr rightError;
    try {
        rightResult.emplace(call(right, 1));
    } catch (...) {
        // Held back until the left side is done as well, so that SideTrouble can carry both texts.
        rightError = std::current_exception();
    }
    std::optional<Result> leftResult;
    std::string leftText;
    try {
        leftResult.emplace(leftDone.get());
    } catch (...) {
        leftText = left.errorText(std::current_exception());
    }
    const std::string rightText = rightError ? right.errorText(rightError) : std::string();
    if (!leftText.empty() || rightError) {
        // The message names the left side first when both failed; the fields keep both.
        const std::string message =
            !leftText.empty()
                ? "The left side (" + left.label() + ") could not be called: " + leftText
                : "The right side (" + right.label() + ") could not be called: " + rightText;
        throw SideTrouble(message, leftText, rightText);
    }
    return {std::move(*leftResult), std::move(*rightResult)};
}

// The pointers lead into `outcome` and hold only as long as it does. Null rows are left out,
// because RowMatcher dereferences each pointer it is given.
std::vector<const dataquery::item7*> rowsOf(const CallOutcome& outcome) {
    std::vector<const dataquery::item7*> rows;
    if (const auto* result = outcome.successfulRows()) {
        for (const auto& row : result->rows) {
            if (row) rows.push_back(row.get());
        }
    }
    return rows;
}

bool answersRows(const CallOutcome& outcome) {
    return outcome.rows() != nullptr;
}

// The sides that failed (either outcome may be missing: a walk past a side's last page).
void judgeFailures(const CallOutcome* left, const CallOutcome* right, const CompareOptions& options,
                   ComparedCase& into) {
    if (left != nullptr) into.leftFailure = failureOf(*left);
    if (right != nullptr) into.rightFailure = failureOf(*right);
    // Two unsuccessful results with equal failures are excused, and only when the option asks for
    // it; a fault never is.
    into.failuresExcused = options.sameErrors && into.leftFailure && into.rightFailure &&
                           into.leftFailure->kind == SideFailure::Kind::unsuccessful &&
                           *into.leftFailure == *into.rightFailure;
}

Comparison compareCall(ServiceSession& left, ServiceSession& right,
                       const ComparisonRequest& request) {
    auto [leftOutcome, rightOutcome] =
        onBothSides<CallOutcome>(left, right, [&](ServiceSession& side, int) {
            return callForOutcome(side, request.call, request.params);
        });
    return compareOutcomes(leftOutcome, rightOutcome, request.options,
                           std::string(dataquery::operationInfo(request.call.operation).name));
}

Comparison compareWalk(ServiceSession& left, ServiceSession& right,
                       const ComparisonRequest& request) {
    PageWalk walks[2] = {
        PageWalk(left, request.call, request.params, request.maxRows, request.leftObserver),
        PageWalk(right, request.call, request.params, request.maxRows)};
    RowMatcher matcher(request.options);
    Comparison comparison;
    // Ends when neither walk has a page in the same round. A side that ran out sooner is asked
    // again each round, so next must keep answering with nothing.
    for (int number = 1;; ++number) {
        auto [leftPage, rightPage] = onBothSides<std::optional<Page>>(
            left, right, [&](ServiceSession&, int side) { return walks[side].next(); });
        if (!leftPage && !rightPage) break;
        ComparedCase compared;
        compared.name = "page " + std::to_string(number);
        // A side past its last page says nothing; the other side's rows speak for it.
        const bool leftSpeaks = leftPage && leftPage->outcome.successfulRows() == nullptr;
        const bool rightSpeaks = rightPage && rightPage->outcome.successfulRows() == nullptr;
        // If the right side ends after page 2 and the left's page 3 has successful rows, no facts
        // are compared for page 3; if that page is a fault, its facts are listed against "(none)",
        // as an empty Facts has no names.
        if ((leftPage && rightPage) || leftSpeaks || rightSpeaks) {
            compared.fields = differingFacts(leftPage ? factsOf(leftPage->outcome) : Facts{},
                                             rightPage ? factsOf(rightPage->outcome) : Facts{});
        }
        static const std::vector<const dataquery::item7*> noRows;
        const auto& leftRows = leftPage ? leftPage->rows : noRows;
        const auto& rightRows = rightPage ? rightPage->rows : noRows;
        compared.leftRows = static_cast<std::int64_t>(leftRows.size());
        compared.rightRows = static_cast<std::int64_t>(rightRows.size());
        judgeFailures(leftPage ? &leftPage->outcome : nullptr,
                      rightPage ? &rightPage->outcome : nullptr, request.options, compared);
        // Must come before the case is moved away, as it writes the differing cells into it. A key
        // on the left's page 1 and the right's page 2 has its cells listed under page 2, where the
        // pair became complete.
        matcher.add(leftRows, rightRows, compared);
        comparison.cases.push_back(std::move(compared));
    }
    // Only now is a key still waiting known to be on one side: until the last page its partner
    // could still arrive.
    matcher.finish(comparison.rows);
    return comparison;
}

}  // namespace

// Makes one case from two outcomes already at hand, with no session needed. The row pointers lead
// into `left` and `right`, which outlive the matcher here.
Comparison compareOutcomes(const CallOutcome& left, const CallOutcome& right,
                           const CompareOptions& options, std::string name) {
    Comparison comparison;
    ComparedCase compared;
    compared.name = std::move(name);
    compared.fields = differingFacts(factsOf(left), factsOf(right));
    const auto leftRows = rowsOf(left);
    const auto rightRows = rowsOf(right);
    compared.leftRows = static_cast<std::int64_t>(leftRows.size());
    compared.rightRows = static_cast<std::int64_t>(rightRows.size());
    compared.withRows = answersRows(left) || answersRows(right);
    judgeFailures(&left, &right, options, compared);
    RowMatcher matcher(options);
    matcher.add(leftRows, rightRows, compared);
    matcher.finish(comparison.rows);
    comparison.cases.push_back(std::move(compared));
    return comparison;
}

Comparison compareServices(ServiceSession& left, ServiceSession& right,
                           const ComparisonRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    Comparison comparison =
        request.walk ? compareWalk(left, right, request) : compareCall(left, right, request);
    comparison.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Can be judged only after the comparison, since the columns are learnt from the rows. The
    // first unknown name is raised and the finished comparison is dropped.
    if (!comparison.rows.unknownIgnored.empty()) {
        const std::string& column = comparison.rows.unknownIgnored.front();
        throw ComparisonTrouble("--ignore-column " + column + ": neither side has a column " +
                                column);
    }
    return comparison;
}

}  // namespace shell
