/*
 * Counts completions, errors and late starts for one subject, merges such counts with those of
 * another, and derives completed work per second from them.
 */
#include "shell/load/load_stats.h"

#include <algorithm>
#include <numeric>

namespace shell::load {

const char* errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::transport:
            return "transport";
        case ErrorKind::fault:
            return "fault";
        case ErrorKind::unsuccessful:
            return "unsuccessful";
        case ErrorKind::expectation:
            break;
    }
    return "expectation";
}

std::int64_t SubjectStats::errorCount() const {
    return std::accumulate(errors.begin(), errors.end(), std::int64_t{0});
}

void SubjectStats::recordError(ErrorKind kind, const std::string& message) {
    const auto slot = static_cast<std::size_t>(kind);
    // Only the error that takes the count from 0 to 1 stores its message; later ones of that kind
    // just count.
    if (errors[slot]++ == 0) firstErrors[slot] = message;
}

void SubjectStats::recordLateness(std::int64_t us, std::int64_t lateAfterUs) {
    // A start exactly at the limit is on time: with a limit of 1000, 1000 is not counted and 1001
    // is.
    if (us > lateAfterUs) ++lateStarts;
    worstLatenessUs = std::max(worstLatenessUs, us);
}

void SubjectStats::add(const SubjectStats& other) {
    completed += other.completed;
    for (std::size_t i = 0; i < errorKindCount; ++i) {
        errors[i] += other.errors[i];
        // A message already held here wins, so the order of merging decides which one is reported.
        if (firstErrors[i].empty()) firstErrors[i] = other.firstErrors[i];
    }
    lateStarts += other.lateStarts;
    worstLatenessUs = std::max(worstLatenessUs, other.worstLatenessUs);
    responseTime.add(other.responseTime);
    serviceTime.add(other.serviceTime);
}

void SubjectStats::clear() {
    completed = 0;
    errors = {};
    firstErrors = {};
    lateStarts = 0;
    worstLatenessUs = 0;
    responseTime.clear();
    serviceTime.clear();
}

double LoadResult::achievedRate() const {
    return rateOf(iterations);
}

double LoadResult::rateOf(const SubjectStats& stats) const {
    // A run of zero length has rate 0 rather than a division by zero.
    return seconds > 0 ? static_cast<double>(stats.completed) / seconds : 0;
}

}  // namespace shell::load
