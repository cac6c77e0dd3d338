/*
 * Runs a suite's cases as load: each connection is a thread with its own session that repeats
 * iterations, an iteration being the chosen cases called in order until one fails. In the open
 * model the threads draw due times from a shared schedule; in the closed one each starts again as
 * soon as it is done. The threads write into one LoadResult through the Recorder and its lock,
 * while the calling thread closes a timeline point each second, reports progress and decides on
 * stopping. The result is completed only after all threads are joined.
 */
#include "shell/load/load_runner.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include <QString>

#include "dataquery/result_status.h"
#include "shell/app/service_session.h"
#include "shell/suite/case_call.h"
#include "shell/suite/case_judge.h"
#include "shell/suite/case_runner.h"
#include "shell/suite/query_walk.h"
#include "soap/errors.h"

namespace shell::load {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::int64_t microseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

// gmtime_r fills the caller's own struct instead of the static one that gmtime shares between
// threads. mergeResults() relies on this fixed layout when it picks the earliest start by
// comparing text.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

struct CaseError {
    ErrorKind kind;
    std::string message;
};

// All that the workers record, under one lock: a record is a few additions, far shorter
// than a call, so the workers seldom wait for each other.
class Recorder {
public:
    explicit Recorder(LoadResult& result) : result_(result) { interval_.name = "iteration"; }

    // Only passed calls get here, so `completed` and both histograms leave failures out. `index`
    // is the position in the run's list of cases, which result_.cases follows.
    void caseDone(std::size_t index, Clock::duration response, Clock::duration service,
                  Clock::duration lateness) {
        const std::lock_guard lock(mutex_);
        SubjectStats& stats = result_.cases[index];
        ++stats.completed;
        stats.responseTime.record(microseconds(response));
        stats.serviceTime.record(microseconds(service));
        stats.recordLateness(microseconds(lateness), lateAfter.count());
    }
    // Records the error and the lateness but no time: a call that fails at once would otherwise
    // make the latencies look better.
    void caseFailed(std::size_t index, const CaseError& error, Clock::duration lateness) {
        const std::lock_guard lock(mutex_);
        result_.cases[index].recordError(error.kind, error.message);
        result_.cases[index].recordLateness(microseconds(lateness), lateAfter.count());
    }
    void iterationEnded(const std::optional<CaseError>& error, Clock::duration response,
                        Clock::duration service, Clock::duration lateness) {
        const std::lock_guard lock(mutex_);
        // Each iteration is recorded twice, for the run as a whole and for the current second.
        // closeSecond() reads and clears only the latter, which is why the timeline's percentiles
        // are those of one second.
        for (SubjectStats* stats : {&result_.iterations, &interval_}) {
            if (error) {
                stats->recordError(error->kind, error->message);
            } else {
                ++stats->completed;
                stats->responseTime.record(microseconds(response));
                stats->serviceTime.record(microseconds(service));
            }
            stats->recordLateness(microseconds(lateness), lateAfter.count());
        }
    }

    // The second that just ended, and the run so far. Once a second for the whole run: the
    // second's stats are cleared where they are and the run so far is copied into the caller's
    // copy of the last second, so that no histogram is allocated anew (a few hundred KB a
    // second, which the allocator would scatter among the workers' smaller blocks and the
    // process's memory creep up over a long run).
    TimelinePoint closeSecond(double second, double targetRate, LoadResult& sofar) {
        const std::lock_guard lock(mutex_);
        TimelinePoint point;
        point.second = second;
        point.completed = interval_.completed;
        point.errors = interval_.errorCount();
        point.lateStarts = interval_.lateStarts;
        point.targetRate = targetRate;
        point.p50Us = interval_.responseTime.valueAtPercentile(50);
        point.p99Us = interval_.responseTime.valueAtPercentile(99);
        interval_.clear();
        result_.timeline.push_back(point);
        // A copy takes the exact size: grown as the run's own timeline grows, not each second.
        sofar.timeline.reserve(result_.timeline.capacity());
        sofar = result_;
        return point;
    }

private:
    std::mutex mutex_;
    LoadResult& result_;
    // The iterations since the last closeSecond(), guarded by mutex_ like the result.
    SubjectStats interval_;
};

class LoadRun {
public:
    LoadRun(const suite::Suite& suite, const ProgramSettings& settings, const LoadOptions& options)
        : settings_(settings),
          options_(options),
          cases_(loadCases(suite, options.filter)),
          recorder_(result_) {
        // Everything is set up here before a thread exists. result_.cases gets one entry for each
        // of cases_ in the same order, since the workers use one index for both, and the list must
        // not change its size afterwards.
        result_.suite = suite.name;
        result_.openModel = options.schedule.open();
        result_.connections = options.connections;
        for (const suite::SuiteCase* item : cases_) {
            SubjectStats stats;
            stats.name = item->name;
            result_.cases.push_back(std::move(stats));
        }
        result_.iterations.name = "iteration";
    }

    // Can be called once only, because it moves the result out at the end.
    LoadResult run() {
        result_.started = utcNow();
        // Set before the first thread starts: due times, the closed model's end and the ticks all
        // count from it, and the workers read it without a lock.
        start_ = Clock::now();
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(options_.connections));
        // Has to hold the full number before a worker starts. If each worker counted itself in,
        // control() could find 0 and return before the first had got that far.
        active_ = options_.connections;
        for (int i = 0; i < options_.connections; ++i) workers.emplace_back([this] { work(); });
        control();
        for (std::thread& worker : workers) worker.join();
        // Taken after the last join, so the duration includes calls that were still under way when
        // the schedule ended.
        const Clock::time_point end = Clock::now();
        result_.seconds = std::chrono::duration<double>(end - start_).count();
        const double length = std::chrono::duration<double>(options_.schedule.length()).count();
        if (options_.schedule.open() && length > 0) {
            // The average over the whole schedule, which a changing rate needs: 900 iterations
            // planned in 60 s make a target of 15/s.
            result_.targetRate = options_.schedule.plannedIterations() / length;
        }
        // An interruption is told by the caller's flag, not by stopReason_, which control() leaves
        // empty in that case. It also wins over a failed threshold.
        if (options_.interrupted != nullptr && *options_.interrupted) {
            result_.interrupted = true;
            result_.stopReason = "interrupted";
        } else if (!stopReason_.empty()) {
            result_.stopReason = stopReason_;
        }
        // The last part of a second, when the run ended inside one.
        LoadResult ignored;
        const double second = result_.seconds;
        // A run of 10.4 s has points up to second 10 and gets one more at 10.4. The tolerance of 1
        // ms avoids a point for the sliver left when a run ends just past a tick.
        if (result_.timeline.empty() || result_.timeline.back().second < second - 1e-3) {
            recorder_.closeSecond(second, options_.schedule.rateAt(end - start_), ignored);
        }
        return std::move(result_);
    }

private:
    // Ticks once a second while the workers run: the timeline, the caller's progress and
    // abort, and Ctrl+C, which it turns into a stop the workers see.
    void control() {
        int second = 0;
        LoadResult sofar;  // the run so far, copied into the same place each second
        while (active_ > 0) {
            // Reckoned from the start rather than from the previous tick, so delays don't add up.
            // After a slow callback the next tick may already be past, and its second is then
            // closed at once.
            const Clock::time_point tick = start_ + std::chrono::seconds(second + 1);
            {
                std::unique_lock lock(stopMutex_);
                while (active_ > 0 && Clock::now() < tick) {
                    // Nothing notifies the condition variable when the caller's flag changes,
                    // hence the poll every 50 ms. stop() can be called with stopMutex_ held
                    // because it doesn't lock it itself.
                    if (options_.interrupted != nullptr && *options_.interrupted) stop("");
                    stopChanged_.wait_for(lock, 50ms);
                }
            }
            if (active_ == 0) break;
            ++second;
            const TimelinePoint point =
                recorder_.closeSecond(second, options_.schedule.rateAt(tick - start_), sofar);
            // The run so far, with the rates of its time so far.
            sofar.seconds = second;
            if (options_.schedule.open()) {
                // The planned average up to now: 30 iterations due in the first 3 s make 10/s.
                // `second` is at least 1 here.
                sofar.targetRate = options_.schedule.iterationsBy(tick - start_) / second;
            }
            if (options_.everySecond && !options_.everySecond(sofar, point)) {
                stop("a threshold failed (--abort-on-fail)");
            }
        }
    }

    // The exchange lets only the first reason stand. stopReason_ needs no lock: it is written only
    // on the thread in control(), and run() reads it on that same thread later.
    void stop(const std::string& reason) {
        if (!stopping_.exchange(true)) stopReason_ = reason;
        stopChanged_.notify_all();
    }

    // Sleeps until `when` unless the run stops first; false when it did.
    bool waitUntil(Clock::time_point when) {
        std::unique_lock lock(stopMutex_);
        // The wait returns the predicate's value, true once the run is stopping, hence the
        // negation. A time already past doesn't wait at all: an open iteration whose connection
        // was still busy starts immediately, and its delay is recorded as lateness.
        return !stopChanged_.wait_until(lock, when, [this] { return stopping_.load(); });
    }

    void work() {
        // The session is given the stop flag, so that a stop can also end a call under way; that
        // comes out as the SilentAbort caught below.
        ServiceSession session(settings_, SessionOptions{{}, &stopping_, {}});
        const Clock::time_point end = start_ + options_.schedule.length();
        while (!stopping_) {
            Clock::time_point due;
            if (options_.schedule.open()) {
                // next_ is shared, so each place in the schedule goes to exactly one worker,
                // whichever is free first. No due time means the schedule is used up.
                const std::optional<Duration> offset = options_.schedule.due(next_++);
                if (!offset) break;
                due = start_ + std::chrono::duration_cast<Clock::duration>(*offset);
                if (!waitUntil(due)) break;
            } else {
                // A closed iteration is due the moment its worker is free, so it is hardly ever
                // late. The end is checked only before a start; an iteration begun in time runs on
                // past it.
                due = Clock::now();
                if (due >= end) break;
            }
            try {
                iterate(session, due);
            } catch (const soap::SilentAbort&) {
                break;  // stopped: the iteration under way is not counted
            }
        }
        // The last worker to leave wakes control(), which would otherwise notice at its next poll.
        if (--active_ == 0) stopChanged_.notify_all();
    }

    // Times an iteration from when it was due (response) and from when it began (service). Due at
    // 0 ms, begun at 5 and with calls of 20 and 10 ms, it has a response time of 35 and a service
    // time of 30. The first case has 25 and 20, the second 10 for both, as a case after the first
    // counts as due when the one before it ended.
    void iterate(ServiceSession& session, Clock::time_point due) {
        const Clock::time_point start = Clock::now();
        const std::uint64_t iteration = iterations_++;
        suite::SavedValues saved;
        const suite::VariableLookup lookup = [&saved](const std::string& name) {
            // The latest value saved under the name.
            const auto found =
                std::find_if(saved.rbegin(), saved.rend(),
                             [&name](const auto& each) { return each.first == name; });
            return found == saved.rend() ? std::nullopt : std::optional<std::string>(found->second);
        };
        Clock::time_point intended = due;
        Clock::time_point end = start;
        for (std::size_t k = 0; k < cases_.size(); ++k) {
            const suite::SuiteCase& item = *cases_[k];
            // The iteration number is shared by all workers, so the rows are dealt out across the
            // whole run: with 3 rows, iterations 0 to 4 take rows 0, 1, 2, 0 and 1. The test for
            // an empty list also keeps the remainder from dividing by zero.
            const suite::Arguments* row =
                item.eachRows.empty() ? nullptr : &item.eachRows[iteration % item.eachRows.size()];
            const Clock::time_point sent = Clock::now();
            const std::optional<CaseError> error = runCase(session, item, row, lookup, saved);
            end = Clock::now();
            // The first failure ends the iteration, since later cases may use values this one
            // should have saved. It counts once for the case and once for the iteration; the cases
            // left are not recorded.
            if (error) {
                recorder_.caseFailed(k, *error, sent - intended);
                recorder_.iterationEnded(error, {}, {}, start - due);
                return;
            }
            recorder_.caseDone(k, end - intended, end - sent, sent - intended);
            intended = end;
        }
        recorder_.iterationEnded(std::nullopt, end - due, end - start, start - due);
    }

    // The case's call (or walk) judged as a run judges it but for its time; none when it
    // passed. Raises soap::SilentAbort when the run stopped during the call.
    std::optional<CaseError> runCase(ServiceSession& session, const suite::SuiteCase& item,
                                     const suite::Arguments* row,
                                     const suite::VariableLookup& lookup,
                                     suite::SavedValues& saved) const {
        std::vector<std::string> failures;
        try {
            if (item.walk) {
                const suite::WalkOutcome walk = suite::walkQuery(item, row, lookup, session);
                failures = walk.failures;
                suite::saveFromWalk(item, walk, saved, failures);
            } else {
                const suite::CaseCall call = suite::makeCaseCall(
                    item.operation, item.arguments, row, lookup, settings_.service.browserName);
                std::shared_ptr<soap::Remotable> result;
                try {
                    result = session.call(call.call, call.params);
                } catch (const soap::SoapFault& fault) {
                    // A fault is an error only where the case expects none. An expected one is
                    // judged instead, and `result` stays null, so the block for results is
                    // skipped.
                    if (!item.expect.fault) {
                        return CaseError{ErrorKind::fault,
                                         session.redacted(fault.faultCode + ": " + fault.what())};
                    }
                    failures = suite::judgeFault(item.expect, fault.what());
                }
                if (result) {
                    const auto status = dataquery::statusOf(result.get());
                    // A case that expects successful=false or an error goes on to judgeResult()
                    // like any other. Without this exception its expected answer would be counted
                    // as unsuccessful before being judged.
                    const bool unsuccessfulExpected =
                        item.expect.successful == false || item.expect.error.has_value();
                    if (status && !status->successful && !unsuccessfulExpected) {
                        return CaseError{ErrorKind::unsuccessful,
                                         session.redacted("successful=false: " +
                                                          std::string(status->errorMessage))};
                    }
                    failures = suite::judgeResult(item.expect, result.get());
                    suite::saveFromResult(item, result.get(), saved, failures);
                }
            }
        } catch (const suite::CaseCallError& error) {
            // The call could not be made from the case's arguments and saved values, so it counts
            // against the suite's expectations and not as a transport error.
            return CaseError{ErrorKind::expectation, session.redacted(error.what())};
        } catch (const soap::SilentAbort&) {
            // Has to come before the catch-all, which would count each call cut off by a stop as a
            // transport error. work() ends on it.
            throw;
        } catch (...) {
            return CaseError{ErrorKind::transport, session.errorText(std::current_exception())};
        }
        if (failures.empty()) return std::nullopt;
        // Only the first failure is kept, because a record holds one message for one error.
        return CaseError{ErrorKind::expectation, session.redacted(failures.front())};
    }

    const ProgramSettings& settings_;
    const LoadOptions& options_;
    std::vector<const suite::SuiteCase*> cases_;
    LoadResult result_;
    // Holds a reference to result_, so it has to be declared after it, and a LoadRun must not be
    // copied or moved.
    Recorder recorder_;
    Clock::time_point start_;
    std::atomic<std::uint64_t> next_ = 0;
    std::atomic<std::uint64_t> iterations_ = 0;
    std::atomic<int> active_ = 0;
    std::atomic<bool> stopping_ = false;
    std::string stopReason_;
    std::mutex stopMutex_;
    std::condition_variable stopChanged_;
};

}  // namespace

// Returns pointers into `suite`, which therefore has to outlive them. The filter matches any part
// of a name regardless of case, so "order" finds "GetOrders"; an empty filter takes every case.
std::vector<const suite::SuiteCase*> loadCases(const suite::Suite& suite,
                                               const std::string& filter) {
    std::vector<const suite::SuiteCase*> cases;
    for (const suite::SuiteCase& item : suite.cases) {
        if (filter.empty() || QString::fromStdString(item.name).contains(
                                  QString::fromStdString(filter), Qt::CaseInsensitive)) {
            cases.push_back(&item);
        }
    }
    return cases;
}

LoadResult runLoad(const suite::Suite& suite, const ProgramSettings& settings,
                   const LoadOptions& options) {
    // Checked before any connection is opened. Without it iterate() would find no rows and make
    // each call without the values the case expects from its file.
    for (const suite::SuiteCase* item : loadCases(suite, options.filter)) {
        if (item->eachFile && item->eachRows.empty()) {
            throw std::runtime_error("the case '" + item->name + "' reads its rows from " +
                                     *item->eachFile +
                                     ", which is larger than a load run keeps (1 MiB)");
        }
    }
    return LoadRun(suite, settings, options).run();
}

}  // namespace shell::load
