// Which fault rule acts on a request: the rules in their order with their counters and the
// random numbers they draw, replaced as a whole when the rules are read again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mock/fault_rules.h"

namespace mock {

// What the rules look at in a request.
struct RequestFacts {
    std::optional<dataquery::Operation> operation;  // none when the request cannot be read
    std::string query;
};

// Safe from many threads.
class FaultPlan {
public:
    FaultPlan(std::vector<FaultRule> rules, std::uint64_t seed);

    struct Chosen {
        std::size_t rule = 0;  // from 1, in the order given
        FaultAction action;
        Milliseconds delay{0};  // drawn for a delay
    };
    // The first rule that acts on the request; none when no rule does. `sinceStart` is how
    // long the mock has served (the plan's own clock when not given).
    std::optional<Chosen> choose(const RequestFacts& request);
    std::optional<Chosen> choose(const RequestFacts& request, Milliseconds sinceStart);

    // New rules in place of the old: their counters start from zero, the draws from the
    // seed again, the time windows from this moment.
    void replace(std::vector<FaultRule> rules);

    struct RuleCount {
        std::size_t rule = 0;  // from 1
        std::string action;    // "delay", "status", ...
        std::uint64_t matched = 0;
        std::uint64_t acted = 0;
    };
    std::vector<RuleCount> counts() const;
    std::size_t size() const;
    // Without a lock: a mock without rules reads no request for them.
    bool empty() const { return ruleCount_.load(std::memory_order_relaxed) == 0; }
    std::uint64_t seed() const { return seed_; }

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::vector<std::uint64_t> matched_;
    std::vector<std::uint64_t> acted_;
    std::uint64_t seed_;
    std::mt19937_64 random_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::size_t> ruleCount_;
    double draw();  // in [0, 1)
    Milliseconds drawDelay(const DelayFault& delay);
};

// The name of an action as rules write it: "delay", "status", "reset", ...
std::string actionName(const FaultAction& action);

}  // namespace mock
