/*
 * Decides which fault rule, if one does, applies to a request. A request walks the rules in order
 * until one passes its conditions; that rule's counters are advanced and its action is copied out,
 * together with a drawn delay where the action is one. The rules, the two counter lists and the
 * random generator share one mutex, and the counters are indexed like the rules, so they have to
 * change together. The generator is consumed in the order requests reach it, so a seed repeats its
 * numbers but the order of arrival decides which request gets which.
 */
#include "mock/fault_plan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mock {

namespace {
// A log-normal draw has no upper end, so this cap of 3600000 ms also keeps the conversion to a
// 64-bit integer in range.
constexpr Milliseconds longestDrawnDelay = std::chrono::hours(1);
}

// The counters take their size from rules_, not from the moved parameter; this works because
// rules_ is declared, and so initialised, before them.
FaultPlan::FaultPlan(std::vector<FaultRule> rules, std::uint64_t seed)
    : rules_(std::move(rules)),
      matched_(rules_.size(), 0),
      acted_(rules_.size(), 0),
      seed_(seed),
      random_(seed),
      start_(std::chrono::steady_clock::now()),
      ruleCount_(rules_.size()) {}

void FaultPlan::replace(std::vector<FaultRule> rules) {
    const std::lock_guard lock(mutex_);
    rules_ = std::move(rules);
    matched_.assign(rules_.size(), 0);
    acted_.assign(rules_.size(), 0);
    random_.seed(seed_);
    start_ = std::chrono::steady_clock::now();
    // Mirrors rules_.size() for empty(), which reads it without the lock; a change of rules_ must
    // update it too.
    ruleCount_ = rules_.size();
}

std::size_t FaultPlan::size() const {
    const std::lock_guard lock(mutex_);
    return rules_.size();
}

std::vector<FaultPlan::RuleCount> FaultPlan::counts() const {
    const std::lock_guard lock(mutex_);
    std::vector<RuleCount> counts;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        counts.push_back({i + 1, actionName(rules_[i].action), matched_[i], acted_[i]});
    }
    return counts;
}

// Advances the shared generator, so the caller must hold mutex_. The shift leaves a number from 0
// to 2^53 - 1, so the result never reaches 1.
double FaultPlan::draw() {
    // 53 random bits, the same on every platform (unlike std::uniform_real_distribution).
    return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

Milliseconds FaultPlan::drawDelay(const DelayFault& delay) {
    if (delay.sigma > 0) {
        // Box-Muller from two of our own draws, so that a seed repeats on every platform.
        const double u1 = 1.0 - draw();  // (0, 1]: the logarithm stays finite
        const double u2 = draw();
        const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
        // With median 100 ms, sigma 0.5 and a normal value of 1 this gives 100 * e^0.5, rounded to
        // 165 ms.
        const double drawn =
            static_cast<double>(delay.median.count()) * std::exp(delay.sigma * normal);
        return Milliseconds(static_cast<std::int64_t>(
            std::min(std::round(drawn), static_cast<double>(longestDrawnDelay.count()))));
    }
    if (delay.longest > delay.shortest) {
        const auto span = static_cast<double>((delay.longest - delay.shortest).count());
        // The + 1 makes the longest delay reachable: for 50 to 300 ms the span is 250, and a draw
        // of 0.5 gives floor(125.5) = 125, so 175 ms.
        return delay.shortest +
               Milliseconds(static_cast<std::int64_t>(std::floor(draw() * (span + 1))));
    }
    return delay.shortest;
}

std::optional<FaultPlan::Chosen> FaultPlan::choose(const RequestFacts& request) {
    Milliseconds sinceStart{0};
    {
        // Held just for reading start_: the other overload locks the same mutex, which is not
        // recursive.
        const std::lock_guard lock(mutex_);
        sinceStart =
            std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start_);
    }
    return choose(request, sinceStart);
}

std::optional<FaultPlan::Chosen> FaultPlan::choose(const RequestFacts& request,
                                                   Milliseconds sinceStart) {
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const FaultRule& rule = rules_[i];
        const FaultMatch& match = rule.match;
        // Both sides are optional, so a request that could not be read does not match a rule that
        // names an operation.
        if (match.operation && match.operation != request.operation) continue;
        if (match.query && *match.query != request.query) continue;
        if (sinceStart < match.after) continue;
        // An unsuccessful result needs the operation, to answer with its result type; a huge
        // answer of rows an operation that answers rows.
        if (std::holds_alternative<UnsuccessfulFault>(rule.action) && !request.operation) continue;
        if (const auto* huge = std::get_if<HugeFault>(&rule.action);
            huge != nullptr && huge->rows &&
            !(request.operation && answersRows(*request.operation))) {
            continue;
        }
        // The order of these checks matters. With every 3 and times 2 the rule acts on matches 3
        // and 6; match 9 is still counted but falls through to the later rules. A random number is
        // drawn just when a probability below 1 is reached, so other rules do not shift the
        // sequence.
        if (++matched_[i] % match.every != 0) continue;
        if (match.times && acted_[i] >= *match.times) continue;
        if (match.probability < 1.0 && !(draw() < match.probability)) continue;
        ++acted_[i];
        // Copies the action, because the reference into rules_ may dangle once the lock is
        // released and replace() runs.
        Chosen chosen{i + 1, rule.action, Milliseconds(0)};
        if (const auto* delay = std::get_if<DelayFault>(&rule.action)) {
            chosen.delay = drawDelay(*delay);
        }
        return chosen;
    }
    return std::nullopt;
}

std::string actionName(const FaultAction& action) {
    // One overload for each alternative of FaultAction; std::visit does not compile when a new one
    // has none.
    struct Name {
        const char* operator()(const DelayFault&) const { return "delay"; }
        const char* operator()(const StatusFault&) const { return "status"; }
        const char* operator()(const SoapFault&) const { return "fault"; }
        const char* operator()(const UnsuccessfulFault&) const { return "unsuccessful"; }
        const char* operator()(const CloseFault&) const { return "close"; }
        const char* operator()(const TruncateFault&) const { return "truncate"; }
        const char* operator()(const MalformedFault&) const { return "malformed"; }
        const char* operator()(const DripFault&) const { return "drip"; }
        const char* operator()(const StallFault&) const { return "stall"; }
        const char* operator()(const PauseFault&) const { return "pause"; }
        const char* operator()(const ResetFault&) const { return "reset"; }
        const char* operator()(const ContentTypeFault&) const { return "content-type"; }
        const char* operator()(const LengthFault&) const { return "length"; }
        const char* operator()(const DanglingIdsFault&) const { return "dangling-ids"; }
        const char* operator()(const HugeFault&) const { return "huge"; }
    };
    return std::visit(Name{}, action);
}

}  // namespace mock
