/*
 * Makes one case's call, or its walk through a query, and turns what happens into a CaseReport.
 * runCase judges the outcome, saves variables from it, and with a second service compares the two
 * sides and adds the differences as failures. Whatever is thrown on the way becomes an error or
 * skipped verdict. Only a case that ran to its end is judged on time, and the failure texts are
 * redacted last, once no more can be added.
 */
#include "shell/suite/case_runner.h"

#include <chrono>

#include "dataquery/result_status.h"
#include "shell/app/call_arguments.h"
#include "shell/app/call_outcome.h"
#include "shell/app/error_text.h"
#include "shell/app/page_edges.h"
#include "shell/compare/comparison_report.h"
#include "shell/compare/service_comparison.h"
#include "shell/suite/case_judge.h"
#include "shell/suite/kept_exchange.h"
#include "shell/suite/query_walk.h"
#include "soap/errors.h"

namespace shell::suite {

namespace {

// The other side's differences from this one, each a failure naming the other side.
void addDifferences(const Comparison& comparison, const ServiceSession& other,
                    std::vector<std::string>& failures) {
    for (const std::string& line : differenceLines(comparison)) {
        failures.push_back("differs from " + other.label() + ": " + line);
    }
}

// The case's call made on the other side too, compared with this side's outcome.
void compareCall(const CallOutcome& here, const CaseCall& call, ServiceSession& other,
                 std::vector<std::string>& failures) {
    CallOutcome there;
    try {
        // Whatever is thrown here is raised again under the other side's label, since runCase
        // would otherwise word it as this session's own error.
        there = callForOutcome(other, call.call, call.params);
    } catch (...) {
        throw SideTrouble(other.label() +
                          " could not be called: " + other.errorText(std::current_exception()));
    }
    addDifferences(compareOutcomes(here, there, {}, operationName(call.call.operation)), other,
                   failures);
}

}  // namespace

void saveFromResult(const SuiteCase& item, const soap::Remotable* result, SavedValues& saved,
                    std::vector<std::string>& failures) {
    const std::optional<dataquery::ResultStatus> status = dataquery::statusOf(result);
    for (const SavedVariable& variable : item.saves) {
        std::optional<std::string> value;
        // `count` is taken only from a result without a page of rows; with a page it falls through
        // to the failure below.
        if (status && status->rows != nullptr) {
            const dataquery::DataQueryResult& page = *status->rows;
            if (variable.source == VariableSource::rows) {
                std::int64_t rows = 0;
                // Null entries are not counted; an empty page saves "0" and is no failure.
                for (const auto& row : page.rows) rows += row ? 1 : 0;
                value = std::to_string(rows);
            } else if (variable.source != VariableSource::count) {
                const auto* row = pageEdgeRow(page, variable.source == VariableSource::lastKey);
                if (row != nullptr) value = std::to_string(row->primaryKey);
            }
        } else if (status && status->count && variable.source == VariableSource::count) {
            value = std::to_string(*status->count);
        }
        if (value) {
            saved.emplace_back(variable.name, *value);
        } else {
            // The other saves still go on, so `saved` may hold some of a failed case's variables.
            failures.push_back("save " + variable.name + ": the result has no value for it");
        }
    }
}

void saveFromWalk(const SuiteCase& item, const WalkOutcome& walk, SavedValues& saved,
                  std::vector<std::string>& failures) {
    for (const SavedVariable& variable : item.saves) {
        // `count` matches none of the sources below, so a walk asked for it reports a failure.
        std::optional<std::int64_t> value;
        if (variable.source == VariableSource::firstKey) value = walk.firstKey;
        if (variable.source == VariableSource::lastKey) value = walk.lastKey;
        if (variable.source == VariableSource::rows) value = walk.rows;
        if (value) {
            saved.emplace_back(variable.name, std::to_string(*value));
        } else {
            failures.push_back("save " + variable.name + ": the walk has no value for it");
        }
    }
}

CaseReport runCase(const SuiteCase& item, const Arguments* row, const VariableLookup& variables,
                   ServiceSession& session, SavedValues& saved, bool keepDetails,
                   ServiceSession* other) {
    CaseReport report;
    report.name = item.name;
    const std::string& browser = session.settings().service.browserName;
    session.finishCapture();  // the report shows this case's exchange, or none
    const auto start = std::chrono::steady_clock::now();
    bool completed = false;
    try {
        if (item.walk) {
            const WalkOutcome walk = walkQuery(item, row, variables, session, other);
            report.failures = walk.failures;
            saveFromWalk(item, walk, saved, report.failures);
            // `other` is read unchecked: a walk may carry a comparison only when it was given
            // `other`.
            if (walk.comparison) addDifferences(*walk.comparison, *other, report.failures);
        } else {
            const CaseCall call =
                makeCaseCall(item.operation, item.arguments, row, variables, browser);
            // Declared outside the try, as a result and an expected fault alike go on to
            // compareCall.
            CallOutcome outcome;
            try {
                outcome.result = session.call(call.call, call.params);
                report.failures = judgeResult(item.expect, outcome.result.get());
                saveFromResult(item, outcome.result.get(), saved, report.failures);
                if (keepDetails) report.result = outcome.result;
            } catch (const soap::SoapFault& fault) {
                // An unexpected fault leaves for the outer handlers and ends as an error, not a
                // failed case. An expected one is judged by its text, and the case's saves are
                // then not tried.
                if (!item.expect.fault) throw;
                report.failures = judgeFault(item.expect, fault.what());
                outcome.fault = FaultOutcome{fault.faultCode, fault.what()};
            }
            if (other != nullptr) compareCall(outcome, call, *other, report.failures);
        }
        completed = true;
    } catch (const CaseCallError& error) {
        report.verdict = Verdict::error;
        // Replaces failures gathered before the throw, so the report tells only the error; values
        // already in `saved` stay.
        report.failures = {error.what()};
    } catch (const soap::SilentAbort&) {
        report.verdict = Verdict::skipped;
        report.failures = {"cancelled"};
    } catch (...) {
        report.verdict = Verdict::error;
        report.failures = {session.errorText(std::current_exception())};
    }
    // With `other`, this time takes in its call and the comparison as well.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    report.seconds = std::chrono::duration<double>(elapsed).count();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (completed) {
        // Whole milliseconds, cut down: 500.9 ms counts as 500 and meets a max-ms of 500.
        if (item.expect.maxMs && ms > *item.expect.maxMs) {
            report.failures.push_back("time: expected at most " +
                                      std::to_string(*item.expect.maxMs) + " ms, got " +
                                      std::to_string(ms) + " ms");
        }
        // Set after the time check, whose failure counts too. `slow` follows warn-ms alone,
        // whatever the verdict.
        report.verdict = report.failures.empty() ? Verdict::passed : Verdict::failed;
        report.slow = item.expect.warnMs && ms > *item.expect.warnMs;
    }
    // What the service answered may echo a secret: no failure quotes one.
    for (std::string& failure : report.failures) {
        failure = session.redacted(std::move(failure));
        // A difference line can quote either service, so the text passes both redactors.
        if (other != nullptr) failure = other->redacted(std::move(failure));
    }
    if (report.verdict != Verdict::skipped && (keepDetails || report.verdict != Verdict::passed)) {
        report.exchange = keptExchangeText(session);
    }
    return report;
}

}  // namespace shell::suite
