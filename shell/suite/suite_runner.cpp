#include "shell/suite/suite_runner.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QString>

#include "shell/app/service_session.h"
#include "shell/suite/case_runner.h"
#include "shell/suite/csv_rows.h"
#include "shell/suite/each_file.h"
#include "shell/suite/kept_exchange.h"

namespace shell::suite {

void RunTotals::add(const CaseReport& report) {
    ++tests;
    switch (report.verdict) {
        case Verdict::passed:
            ++passed;
            slow += report.slow ? 1 : 0;
            break;
        case Verdict::failed:
            ++failures;
            break;
        case Verdict::error:
            ++errors;
            break;
        case Verdict::skipped:
            ++skipped;
            break;
    }
}

namespace {

// One run of a case: the case, and the data row it runs with.
struct WorkItem {
    std::size_t sequence = 0;  // its place in the suites' order, from 0
    std::size_t suite = 0;
    std::size_t index = 0;  // of the case in its suite
    std::optional<Arguments> row;
    std::int64_t rowNumber = 0;  // from 1; 0 for a case without data rows
    std::optional<std::string> rowError;
};

// Hands out the cases' runs in file order, reading data rows only as they are needed.
class WorkQueue {
public:
    WorkQueue(const std::vector<Suite>& suites, const RunOptions& options)
        : suites_(suites), options_(options) {}

    bool selected(std::size_t suite, std::size_t index) const {
        if (options_.only && !options_.only(suite, index)) return false;
        return options_.filter.empty() ||
               QString::fromStdString(suites_[suite].cases[index].name)
                   .contains(QString::fromStdString(options_.filter), Qt::CaseInsensitive);
    }

    std::optional<WorkItem> next() {
        while (suite_ < suites_.size()) {
            const std::vector<SuiteCase>& cases = suites_[suite_].cases;
            if (case_ >= cases.size()) {
                ++suite_;
                case_ = 0;
                continue;
            }
            const SuiteCase& item = cases[case_];
            if (!selected(suite_, case_)) {
                ++case_;
                continue;
            }
            WorkItem work{handedOut_, suite_, case_, std::nullopt, 0, std::nullopt};
            if (!item.eachRows.empty()) {
                if (row_ < item.eachRows.size()) {
                    work.row = item.eachRows[row_++];
                    work.rowNumber = static_cast<std::int64_t>(row_);
                    ++handedOut_;
                    return work;
                }
                endCase();
                continue;
            }
            if (item.eachFile) {
                if (fileRow(*item.eachFile, work)) {
                    ++handedOut_;
                    return work;
                }
                endCase();
                continue;
            }
            endCase();
            ++handedOut_;
            return work;
        }
        return std::nullopt;
    }

    // How many items were handed out.
    std::size_t handedOut() const { return handedOut_; }

private:
    void endCase() {
        ++case_;
        row_ = 0;
        csv_.reset();
        fileFailed_ = false;
    }

    // The next row of the CSV file as a work item; false at its end (or after its error).
    bool fileRow(const std::string& path, WorkItem& work) {
        std::vector<std::string> fields;
        if (fileFailed_) return false;
        try {
            if (!csv_) {
                csv_ = std::make_unique<CsvRows>(path);
                if (!csv_->next(columns_)) return false;
            }
            if (!csv_->next(fields)) return false;
        } catch (const CsvError& error) {
            // A broken file ends its case with one error; its rows after it are not read.
            fileFailed_ = true;
            work.rowError = error.what();
            work.rowNumber = static_cast<std::int64_t>(++row_);
            return true;
        }
        work.rowNumber = static_cast<std::int64_t>(++row_);
        if (fields.size() != columns_.size()) {
            work.rowError = path + ":" + std::to_string(csv_->line()) + ": " +
                            std::to_string(fields.size()) + " fields, the header has " +
                            std::to_string(columns_.size());
            return true;
        }
        work.row = rowArguments(columns_, fields);
        return true;
    }

    const std::vector<Suite>& suites_;
    const RunOptions& options_;
    std::size_t suite_ = 0;
    std::size_t case_ = 0;
    std::size_t row_ = 0;
    std::unique_ptr<CsvRows> csv_;
    std::vector<std::string> columns_;
    bool fileFailed_ = false;
    std::size_t handedOut_ = 0;
};

// How far the runs may go past the first one not yet reported, per job: the reports
// waiting to be told in order stay few.
constexpr std::size_t aheadPerJob = 16;

class Runner {
public:
    Runner(const std::vector<Suite>& suites, const ProgramSettings& settings,
           const RunOptions& options, RunListener& listener, const std::atomic<bool>* cancelled)
        : suites_(suites),
          settings_(settings),
          options_(options),
          listener_(listener),
          cancelled_(cancelled),
          queue_(suites, options),
          values_(suites.size()),
          savedBy_(suites.size()),
          finished_(suites.size()) {
        // Which earlier case saves each variable a case uses: the last one before it.
        for (std::size_t s = 0; s < suites.size(); ++s) {
            const auto& cases = suites[s].cases;
            savedBy_[s].resize(cases.size());
            finished_[s].assign(cases.size(), false);
            std::map<std::string, std::size_t> saver;
            for (std::size_t c = 0; c < cases.size(); ++c) {
                for (const std::string& name : cases[c].uses) {
                    if (const auto found = saver.find(name); found != saver.end()) {
                        savedBy_[s][c].emplace_back(name, found->second);
                    }
                }
                for (const SavedVariable& saved : cases[c].saves) saver[saved.name] = c;
            }
        }
    }

    RunTotals run() {
        const auto start = std::chrono::steady_clock::now();
        const int jobs = std::max(1, options_.jobs);
        ahead_ = aheadPerJob * static_cast<std::size_t>(jobs);
        stop_ = cancelled();
        std::thread watcher;
        if (options_.deadline || cancelled_ != nullptr) {
            watcher = std::thread([this, start] { watch(start); });
        }
        std::vector<std::thread> workers;
        for (int i = 1; i < jobs; ++i) workers.emplace_back([this] { work(); });
        work();
        for (std::thread& worker : workers) worker.join();
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (watcher.joinable()) watcher.join();
        {
            // A cancelled run may leave gaps: what did finish is still told, in order.
            const std::lock_guard lock(listenerMutex_);
            for (const auto& [sequence, report] : waiting_) deliver(report);
            waiting_.clear();
        }
        totals_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Only a deadline that ended a case or kept one from running counts.
        totals_.deadlinePassed = cutShort_;
        return totals_;
    }

private:
    // Whether the run is to stop: cancelled, or past its deadline. Calls under way see it
    // through their sessions.
    bool cancelled() const { return stop_.load() || (cancelled_ != nullptr && cancelled_->load()); }

    // Turns the cancel given and the deadline into the run's stop, waking every waiter.
    void watch(std::chrono::steady_clock::time_point start) {
        constexpr auto poll = std::chrono::milliseconds(50);
        std::unique_lock lock(mutex_);
        while (!done_) {
            const auto now = std::chrono::steady_clock::now();
            if (options_.deadline && now - start >= *options_.deadline) {
                deadlinePassed_ = true;
                stop_ = true;
            }
            if (cancelled_ != nullptr && cancelled_->load()) stop_ = true;
            if (stop_) {
                changed_.notify_all();
                return;
            }
            auto wake = now + poll;
            if (options_.deadline) wake = std::min(wake, start + *options_.deadline);
            changed_.wait_until(lock, wake);
        }
    }

    // The deadline's text for the reports.
    std::string deadlineText() const {
        const auto ms = options_.deadline ? options_.deadline->count() : 0;
        return "the run's deadline (" + std::to_string(ms / 1000) +
               (ms % 1000 != 0 ? "." + std::to_string(1000 + ms % 1000).substr(1) : "") +
               " s) passed";
    }

    // Whether every case the item waits for has ended (or will never run).
    bool ready(const WorkItem& item) const {
        for (const auto& [name, saver] : savedBy_[item.suite][item.index]) {
            if (!finished_[item.suite][saver] && queue_.selected(item.suite, saver)) {
                return false;
            }
        }
        return true;
    }

    // The variable's value in the item's suite; the lock must be held.
    std::optional<std::string> valueOf(std::size_t suite, const std::string& name) const {
        const auto found = values_[suite].find(name);
        if (found == values_[suite].end()) return std::nullopt;
        return found->second;
    }

    void work() {
        std::optional<ServiceSession> session;
        std::optional<ServiceSession> other;  // with --compare: the other service
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return cancelled() || queue_.handedOut() - delivered_ < ahead_; });
            if (cancelled() && !deadlinePassed_) return;
            std::optional<WorkItem> item = queue_.next();
            if (!item) return;
            changed_.wait(lock, [&] { return cancelled() || ready(*item); });
            if (cancelled() && !deadlinePassed_) return;
            if (deadlinePassed_) {
                // Past the deadline every case left is told as not run, none called.
                lock.unlock();
                const SuiteCase& suiteCase = suites_[item->suite].cases[item->index];
                CaseReport report;
                report.verdict = Verdict::skipped;
                report.failures = {"not run: " + deadlineText()};
                cutShort_ = true;
                finish(*item, suiteCase, std::move(report), {});
                continue;
            }
            const bool skip = failFastTripped_;
            std::string missing;
            for (const std::string& name : suites_[item->suite].cases[item->index].uses) {
                if (!valueOf(item->suite, name) && missing.empty()) missing = name;
            }
            lock.unlock();

            const SuiteCase& suiteCase = suites_[item->suite].cases[item->index];
            CaseReport report;
            SavedValues saved;
            started(*item, suiteCase);
            if (skip) {
                report.verdict = Verdict::skipped;
                report.failures = {"not run: an earlier case did not pass (fail-fast)"};
            } else if (!missing.empty()) {
                report.verdict = Verdict::skipped;
                report.failures = {"not run: no case saved the variable " + missing};
            } else if (item->rowError) {
                report.verdict = Verdict::error;
                report.failures = {*item->rowError};
            } else {
                report = runWith(session, other, *item, suiteCase, saved);
                if (report.verdict == Verdict::skipped && deadlinePassed()) {
                    // Ended by the deadline: begun, so not "not run", and not complete.
                    report.verdict = Verdict::error;
                    report.failures = {"ended: " + deadlineText() + " during the case"};
                    cutShort_ = true;
                }
            }
            finish(*item, suiteCase, std::move(report), saved);
        }
    }

    CaseReport runWith(std::optional<ServiceSession>& session, std::optional<ServiceSession>& other,
                       const WorkItem& item, const SuiteCase& suiteCase, SavedValues& saved) {
        if (options_.compareWith && !other) {
            other.emplace(options_.compareWith->settings,
                          SessionOptions{options_.compareWith->label, &stop_, {}});
        }
        if (!session) {
            session.emplace(settings_, SessionOptions{"this side", &stop_, {}});
            keepExchanges(*session);
        }
        try {
            session->connect();
        } catch (...) {
            CaseReport report;
            report.verdict = Verdict::error;
            report.failures = {session->errorText(std::current_exception())};
            return report;
        }
        const VariableLookup lookup = [&](const std::string& name) {
            const std::lock_guard lock(mutex_);
            return valueOf(item.suite, name);
        };
        return runCase(suiteCase, item.row ? &*item.row : nullptr, lookup, *session, saved,
                       options_.keepDetails, other ? &*other : nullptr);
    }

    void started(const WorkItem& item, const SuiteCase& suiteCase) {
        const std::lock_guard lock(listenerMutex_);
        listener_.caseStarted(suites_[item.suite].name, suiteCase.name);
    }

    void finish(const WorkItem& item, const SuiteCase& suiteCase, CaseReport report,
                const SavedValues& saved) {
        report.suite = suites_[item.suite].name;
        report.file = suites_[item.suite].file;
        report.suiteIndex = item.suite;
        report.caseIndex = item.index;
        report.name = suiteCase.name;
        if (item.rowNumber > 0) report.name += " [row " + std::to_string(item.rowNumber) + "]";
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [name, value] : saved) values_[item.suite][name] = value;
            finished_[item.suite][item.index] = true;
            if (options_.failFast && report.verdict != Verdict::passed &&
                report.verdict != Verdict::skipped) {
                failFastTripped_ = true;
            }
        }
        {
            const std::lock_guard lock(listenerMutex_);
            listener_.caseFinished(report);
            if (item.sequence != nextToTell_) {
                waiting_.emplace(item.sequence, std::move(report));
            } else {
                deliver(report);
                ++nextToTell_;
                for (auto next = waiting_.find(nextToTell_); next != waiting_.end();
                     next = waiting_.find(nextToTell_)) {
                    deliver(next->second);
                    waiting_.erase(next);
                    ++nextToTell_;
                }
            }
            const std::lock_guard queueLock(mutex_);
            delivered_ = nextToTell_;
        }
        changed_.notify_all();
    }

    // The listener lock must be held.
    void deliver(const CaseReport& report) {
        totals_.add(report);
        listener_.caseEnded(report);
    }

    bool deadlinePassed() {
        const std::lock_guard lock(mutex_);
        return deadlinePassed_;
    }

    const std::vector<Suite>& suites_;
    const ProgramSettings& settings_;
    const RunOptions& options_;
    RunListener& listener_;
    const std::atomic<bool>* cancelled_;

    std::mutex mutex_;  // guards the queue, the values and what has finished
    std::condition_variable changed_;
    WorkQueue queue_;
    std::vector<std::map<std::string, std::string>> values_;  // per suite
    std::vector<std::vector<std::vector<std::pair<std::string, std::size_t>>>> savedBy_;
    std::vector<std::vector<bool>> finished_;
    bool failFastTripped_ = false;
    std::size_t ahead_ = aheadPerJob;
    std::size_t delivered_ = 0;  // nextToTell_, as the queue's lock sees it
    bool done_ = false;
    bool deadlinePassed_ = false;
    std::atomic<bool> cutShort_{false};  // a case ended or not run for the deadline
    std::atomic<bool> stop_{false};

    std::mutex listenerMutex_;  // one listener call at a time; guards what follows
    RunTotals totals_;
    std::size_t nextToTell_ = 0;
    std::map<std::size_t, CaseReport> waiting_;  // finished ahead of an earlier case
};

}  // namespace

RunTotals runSuites(const std::vector<Suite>& suites, const ProgramSettings& settings,
                    const RunOptions& options, RunListener& listener,
                    const std::atomic<bool>* cancelled) {
    return Runner(suites, settings, options, listener, cancelled).run();
}

}  // namespace shell::suite
