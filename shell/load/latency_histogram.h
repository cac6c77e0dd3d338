// Latencies of a load run: a log-linear histogram of microseconds from 1 to one hour with three
// significant decimal digits, whose memory is fixed when it is made and does not grow with the
// run. Histograms from several runs (or machines) add up exactly.
//
// Layout: values below 2048 each have a slot of their own; above that, every power of two
// [2^k, 2^(k+1)) is cut into 1024 equal slots (2048 sub-buckets per bucket, the lower half of
// which the bucket below already covers). A value is therefore kept to within 1/1024 of itself,
// better than 0.1%.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace shell {

class LatencyHistogram {
public:
    static constexpr std::int64_t lowest = 1;
    static constexpr std::int64_t highest = 3'600'000'000;  // one hour
    static constexpr int significantDigits = 3;
    static constexpr int subBucketCount = 2048;
    static constexpr int bucketCount = 22;  // 2048 * 2^21 is the first power past the highest
    static constexpr std::int64_t slotCount =
        static_cast<std::int64_t>(bucketCount + 1) * (subBucketCount / 2);

    // A non-empty slot: its index and how many values it holds.
    struct Bucket {
        std::int64_t index = 0;
        std::int64_t count = 0;
        bool operator==(const Bucket&) const = default;
    };
    // What is kept beside the slots, exactly: min and max are 0 while the histogram is empty.
    struct Summary {
        std::int64_t min = 0;
        std::int64_t max = 0;
        std::int64_t sum = 0;      // saturates at the largest int64 rather than wrapping
        std::int64_t clamped = 0;  // values recorded above the highest (held as the highest)
        bool operator==(const Summary&) const = default;
    };

    LatencyHistogram();

    // Records `count` latencies of `us` microseconds; a value below 1 counts as 1, one above
    // the highest as the highest (and in clampedCount()). A count below 1 records nothing.
    void record(std::int64_t us, std::int64_t count = 1) {
        if (count < 1) return;
        if (us < lowest) us = lowest;
        if (us > highest) {
            us = highest;
            clamped_ += count;
        }
        counts_[static_cast<std::size_t>(indexOf(us))] += count;
        total_ += count;
        if (us < min_) min_ = us;
        if (us > max_) max_ = us;
        addToSum(us, count);
    }
    // Adds every value the other histogram holds, exactly.
    void add(const LatencyHistogram& other);
    void clear();

    std::int64_t count() const { return total_; }
    std::int64_t min() const { return total_ == 0 ? 0 : min_; }
    std::int64_t max() const { return max_; }
    std::int64_t clampedCount() const { return clamped_; }
    // The exact mean of the recorded values (0 when empty).
    double mean() const;
    // The population standard deviation, worked out from the slots (each value taken as the
    // middle of its slot): exact below 2048 us, within the histogram's resolution above.
    double stddev() const;
    // The value at or below which `percentile` (0..100) of the values lie: the highest value
    // of the slot where the running count reaches ceil(percentile / 100 * count()), but never
    // above max(). 0 when empty; min() at 0 and below; max() at 100 and above.
    std::int64_t valueAtPercentile(double percentile) const;

    // The non-empty slots in index order, and what is kept beside them: together they are the
    // whole histogram (fromCounts() rebuilds it).
    std::vector<Bucket> nonEmpty() const;
    Summary summary() const { return Summary{min(), max_, sum_, clamped_}; }
    // Rebuilds a histogram from what nonEmpty() and summary() gave. Throws
    // std::invalid_argument naming what does not fit: an index outside the recordable range,
    // indices not ascending, a negative count, or a summary the counts cannot have (min or max
    // outside the first or last non-empty slot, a sum outside count * [min, max], clamped
    // values where the highest slot holds fewer). Zero counts are allowed and add nothing.
    static LatencyHistogram fromCounts(const std::vector<Bucket>& counts, const Summary& summary);

    bool operator==(const LatencyHistogram& other) const;

    // The slot a value in [lowest, highest] falls in, and the values a slot stands for.
    static std::int64_t indexOf(std::int64_t us) {
        const auto value = static_cast<std::uint64_t>(us);
        const int bucket = leadingZeroBase - std::countl_zero(value | subBucketMask);
        const auto subBucket = static_cast<std::int64_t>(value >> bucket);
        return (static_cast<std::int64_t>(bucket + 1) << subBucketHalfMagnitude) + subBucket -
               subBucketCount / 2;
    }
    static std::int64_t lowestEquivalent(std::int64_t index);
    static std::int64_t highestEquivalent(std::int64_t index);
    static std::int64_t medianEquivalent(std::int64_t index);
    // The indices record() can use: indexOf(lowest) .. indexOf(highest).
    static std::int64_t firstIndex() { return indexOf(lowest); }
    static std::int64_t lastIndex() { return indexOf(highest); }

private:
    static constexpr int subBucketMagnitude = 11;      // 2^11 = subBucketCount
    static constexpr int subBucketHalfMagnitude = 10;  // 2^10 = subBucketCount / 2
    static constexpr std::uint64_t subBucketMask = subBucketCount - 1;
    static constexpr int leadingZeroBase = 64 - subBucketMagnitude;

    void addToSum(std::int64_t us, std::int64_t count) {
        std::int64_t product = 0;
        if (__builtin_mul_overflow(us, count, &product) ||
            __builtin_add_overflow(sum_, product, &sum_))
            sum_ = std::numeric_limits<std::int64_t>::max();
    }

    std::vector<std::int64_t> counts_;
    std::int64_t total_ = 0;
    std::int64_t min_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t max_ = 0;
    std::int64_t sum_ = 0;
    std::int64_t clamped_ = 0;
};

}  // namespace shell
