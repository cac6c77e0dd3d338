/*
 * Turns slot indices back into the microsecond values they stand for, and derives statistics,
 * merges and rebuilt histograms from one count per slot plus the totals kept beside them. Indices
 * come from indexOf() and placeOf() undoes it, so the two must change together. Percentiles and
 * the deviation walk the slots and see a value only to its slot's width, whereas the mean comes
 * from the running sum. nonEmpty() and summary() export what fromCounts() checks and takes back.
 */
#include "shell/load/latency_histogram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace shell {

namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

// Overflow is answered with the top of the range, which is right only for non-negative operands;
// the sums qualify, since a recorded value is at least 1.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    return __builtin_add_overflow(a, b, &result) ? largest : result;
}

// The slot's bucket (its power of two) and its place in the bucket's sub-buckets.
struct SlotPlace {
    int bucket;
    std::int64_t subBucket;
};

// The inverse of indexOf() for an index of 0 or more. Index 2524 gives bucket 2524 / 1024 - 1 = 1
// and sub-bucket 476 + 1024 = 1500, so the slot starts at 1500 << 1 = 3000.
SlotPlace placeOf(std::int64_t index) {
    constexpr std::int64_t half = LatencyHistogram::subBucketCount / 2;
    int bucket = static_cast<int>(index / half) - 1;
    std::int64_t subBucket = index % half + half;
    if (bucket < 0) {  // the first bucket's lower half: the values below 1024
        subBucket -= half;
        bucket = 0;
    }
    return {bucket, subBucket};
}

// The 1-based rank of the value at a percentile: ceil(percentile / 100 * count), where a
// product within rounding error of a whole number counts as that number (99.9% of 1000 is
// the 999th value, though 0.999 * 1000 is not exactly 999 in binary).
std::int64_t rankAt(double percentile, std::int64_t count) {
    const double exact = percentile / 100.0 * static_cast<double>(count);
    const double nearest = std::round(exact);
    const double rank =
        std::abs(exact - nearest) <= 1e-9 * std::max(1.0, exact) ? nearest : std::ceil(exact);
    // The lower bound keeps a tiny percentile from asking for rank 0. The count must be at least
    // 1, or the clamp's bounds would cross.
    return std::clamp(static_cast<std::int64_t>(rank), std::int64_t{1}, count);
}

}  // namespace

LatencyHistogram::LatencyHistogram() : counts_(static_cast<std::size_t>(slotCount), 0) {}

// An empty histogram on either side needs no special case: its min_ is the largest int64 and its
// max_ is 0, so neither displaces a recorded value.
void LatencyHistogram::add(const LatencyHistogram& other) {
    for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
    total_ += other.total_;
    min_ = std::min(min_, other.min_);
    max_ = std::max(max_, other.max_);
    sum_ = saturatingAdd(sum_, other.sum_);
    clamped_ += other.clamped_;
}

void LatencyHistogram::clear() {
    std::fill(counts_.begin(), counts_.end(), 0);
    total_ = 0;
    // Not 0, or no later value could become the minimum.
    min_ = largest;
    max_ = 0;
    sum_ = 0;
    clamped_ = 0;
}

double LatencyHistogram::mean() const {
    return total_ == 0 ? 0.0 : static_cast<double>(sum_) / static_cast<double>(total_);
}

double LatencyHistogram::stddev() const {
    if (total_ == 0) return 0.0;
    // Both the mean and the deviations from the slots' middles, so a value recorded many
    // times has no spread whatever slot it falls in.
    double slotSum = 0.0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        if (counts_[i] == 0) continue;
        slotSum += static_cast<double>(medianEquivalent(static_cast<std::int64_t>(i))) *
                   static_cast<double>(counts_[i]);
    }
    // For a run of nothing but 3000 us the slot's middle is 3001 and so is this mean, giving a
    // deviation of 0; the exact mean 3000 would give 1.
    const double slotMean = slotSum / static_cast<double>(total_);
    double squares = 0.0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        if (counts_[i] == 0) continue;
        const double deviation =
            static_cast<double>(medianEquivalent(static_cast<std::int64_t>(i))) - slotMean;
        squares += deviation * deviation * static_cast<double>(counts_[i]);
    }
    return std::sqrt(squares / static_cast<double>(total_));
}

std::int64_t LatencyHistogram::valueAtPercentile(double percentile) const {
    if (total_ == 0) return 0;
    if (!(percentile > 0.0)) return min_;  // NaN too
    if (percentile >= 100.0) return max_;
    // With the values 10, 20 and 30 at 50% the rank is ceil(1.5) = 2; the running count reaches 2
    // in the slot of 20, so 20 is returned.
    const std::int64_t rank = rankAt(percentile, total_);
    std::int64_t running = 0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        running += counts_[i];
        // A single value of 3000 lies in the slot 3000..3001; the cap returns 3000 instead of a
        // latency that was not recorded.
        if (running >= rank) return std::min(highestEquivalent(static_cast<std::int64_t>(i)), max_);
    }
    return max_;
}

std::vector<LatencyHistogram::Bucket> LatencyHistogram::nonEmpty() const {
    std::vector<Bucket> buckets;
    buckets.reserve(static_cast<std::size_t>(
        counts_.size() - static_cast<std::size_t>(std::count(counts_.begin(), counts_.end(), 0))));
    for (std::size_t i = 0; i < counts_.size(); ++i)
        if (counts_[i] != 0) buckets.push_back({static_cast<std::int64_t>(i), counts_[i]});
    return buckets;
}

LatencyHistogram LatencyHistogram::fromCounts(const std::vector<Bucket>& counts,
                                              const Summary& summary) {
    const auto refuse = [](const std::string& what) { throw std::invalid_argument(what); };
    LatencyHistogram histogram;
    std::int64_t previous = -1;
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (const Bucket& bucket : counts) {
        const std::string at = "the count at index " + std::to_string(bucket.index);
        // Checked before the index is used on counts_. Index 0 is refused too, as record() raises
        // 0 to 1 and firstIndex() is 1.
        if (bucket.index < firstIndex() || bucket.index > lastIndex())
            refuse("index " + std::to_string(bucket.index) + " is outside " +
                   std::to_string(firstIndex()) + ".." + std::to_string(lastIndex()));
        // An equal index is refused as well: it would add to the total twice while its slot kept
        // only the last count.
        if (bucket.index <= previous)
            refuse("index " + std::to_string(bucket.index) + " does not follow index " +
                   std::to_string(previous) + " in ascending order");
        previous = bucket.index;
        if (bucket.count < 0) refuse(at + " is negative (" + std::to_string(bucket.count) + ")");
        if (bucket.count == 0) continue;
        if (__builtin_add_overflow(histogram.total_, bucket.count, &histogram.total_))
            refuse("the counts add up to more than " + std::to_string(largest));
        histogram.counts_[static_cast<std::size_t>(bucket.index)] = bucket.count;
        if (first < 0) first = bucket.index;
        last = bucket.index;
    }
    const std::int64_t total = histogram.total_;
    // Returns before the summary is copied, so min_ keeps its largest-int64 start instead of
    // taking the summary's 0.
    if (total == 0) {
        if (summary != Summary{}) refuse("an empty histogram has min, max, sum and clamped 0");
        return histogram;
    }
    // The range test comes first because indexOf() casts to unsigned, which would turn a negative
    // min into a huge value.
    if (summary.min < lowest || indexOf(summary.min) != first)
        refuse("min " + std::to_string(summary.min) + " is not in the first non-empty slot (" +
               std::to_string(lowestEquivalent(first)) + ".." +
               std::to_string(highestEquivalent(first)) + ")");
    // The last recordable slot spans 3598712832..3600809983, so the slot match alone would let a
    // max above one hour through. The max < min test matters when both share a slot.
    if (summary.max > highest || summary.max < summary.min || indexOf(summary.max) != last ||
        (total == 1 && summary.max != summary.min))
        refuse("max " + std::to_string(summary.max) + " is not in the last non-empty slot (" +
               std::to_string(lowestEquivalent(last)) + ".." +
               std::to_string(std::min(highestEquivalent(last), highest)) + ")");
    // count * min <= sum <= count * max, each side as far as int64 reaches (the sum saturates).
    std::int64_t least = 0;
    std::int64_t most = 0;
    // Three values from 10 to 30 must add up to 30..90. If the lower product overflows, the real
    // sum did too and must read as saturated; if only the upper one does, there is no upper limit
    // to test.
    const bool leastOverflows = __builtin_mul_overflow(total, summary.min, &least);
    const bool mostOverflows = __builtin_mul_overflow(total, summary.max, &most);
    if ((!leastOverflows && summary.sum < least) || (leastOverflows && summary.sum != largest) ||
        (!mostOverflows && summary.sum > most))
        refuse("sum " + std::to_string(summary.sum) + " cannot be the sum of " +
               std::to_string(total) + " values from " + std::to_string(summary.min) + " to " +
               std::to_string(summary.max));
    // This slot also holds unclamped values just below one hour, so its count is only an upper
    // bound for clamped.
    const std::int64_t atHighest = histogram.counts_[static_cast<std::size_t>(lastIndex())];
    if (summary.clamped < 0 || summary.clamped > atHighest ||
        (summary.clamped > 0 && summary.max != highest))
        refuse("clamped " + std::to_string(summary.clamped) +
               " does not fit the values held at the highest (" + std::to_string(atHighest) +
               ", max " + std::to_string(summary.max) + ")");
    histogram.min_ = summary.min;
    histogram.max_ = summary.max;
    histogram.sum_ = summary.sum;
    histogram.clamped_ = summary.clamped;
    return histogram;
}

bool LatencyHistogram::operator==(const LatencyHistogram& other) const {
    return total_ == other.total_ && summary() == other.summary() && counts_ == other.counts_;
}

std::int64_t LatencyHistogram::lowestEquivalent(std::int64_t index) {
    const SlotPlace place = placeOf(index);
    return place.subBucket << place.bucket;
}

std::int64_t LatencyHistogram::highestEquivalent(std::int64_t index) {
    return lowestEquivalent(index) + (std::int64_t{1} << placeOf(index).bucket) - 1;
}

std::int64_t LatencyHistogram::medianEquivalent(std::int64_t index) {
    // Half the width is 0 for one-value slots, so values below 2048 come back unchanged; the slot
    // 3000..3001 gives 3001.
    return lowestEquivalent(index) + ((std::int64_t{1} << placeOf(index).bucket) >> 1);
}

}  // namespace shell
