// The load runs' latency histogram: its slots, percentiles to three digits, exact min, max and
// mean, clamping, and adding histograms up exactly.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "shell/load/latency_histogram.h"

using shell::LatencyHistogram;

namespace {

using Values = std::vector<std::int64_t>;

// The data sets the percentile and merge tests share, each made the same way every run.
Values dataSet(const QString& name) {
    // A name without a branch below gives an empty set, while the tests read the first, last and
    // ranked values and need at least one. A name added to dataSetNames therefore needs a branch
    // here with exactly the same spelling.
    Values values;
    // The constant seed repeats the same sequence on each call, so the percentile, summary and
    // merge tests all see the same values for a name.
    std::mt19937_64 random(20240611);
    if (name == "one value") {
        values = {1234567};
    } else if (name == "each below 2048 once") {
        // Slots below 2048 hold one value each, so this set fills each of them once and its
        // results can be demanded exactly.
        for (std::int64_t v = 2047; v >= 1; --v) values.push_back(v);
    } else if (name == "uniform to a million") {
        // Steps of 7 from 1 give 142,858 values, and the last of them is exactly 1,000,000.
        for (std::int64_t v = 1; v <= 1'000'000; v += 7) values.push_back(v);
    } else if (name == "log-uniform to an hour") {
        // Drawing the logarithm evenly makes each power of ten about equally likely, so the values
        // spread over slots of many widths. The exponent starts at 0, so the smallest value is 1,
        // and 3.6e9 microseconds are one hour.
        std::uniform_real_distribution<double> exponent(0.0, std::log(3.6e9));
        for (int i = 0; i < 20000; ++i)
            values.push_back(static_cast<std::int64_t>(std::exp(exponent(random))));
    } else if (name == "one value many times") {
        values.assign(5000, 777777);
    } else if (name == "two clusters") {
        // The groups split at the 99th percentile: of 10,000 values, rank 9900 is the largest fast
        // one, and 99.9% at rank 9990 already lies among the slow ones. A rank that is off by one
        // would show as a jump of about a thousandfold.
        std::normal_distribution<double> fast(2000.0, 150.0);
        std::normal_distribution<double> slow(2'000'000.0, 300'000.0);
        for (int i = 0; i < 9900; ++i) values.push_back(std::llround(fast(random)));
        for (int i = 0; i < 100; ++i) values.push_back(std::llround(slow(random)));
    } else if (name == "one far outlier") {
        // With 1000 values, 99.9% is rank 999 and still gives 100, while 99.99% rounds up to rank
        // 1000 and gives the outlier.
        values.assign(999, 100);
        values.push_back(3'000'000'000);
    }
    // Recording must not depend on order. Without the shuffle, cutting the two clusters in half
    // for the merge test would also leave the slow values all on one side.
    std::shuffle(values.begin(), values.end(), random);
    return values;
}

const QStringList dataSetNames = {"one value",
                                  "each below 2048 once",
                                  "uniform to a million",
                                  "log-uniform to an hour",
                                  "one value many times",
                                  "two clusters",
                                  "one far outlier"};

LatencyHistogram histogramOf(const Values& values) {
    LatencyHistogram histogram;
    for (const std::int64_t v : values) histogram.record(v);
    return histogram;
}

// Percentiles in hundredths, so the rank is worked out here in whole numbers.
const std::vector<std::int64_t> hundredths = {0,    1,    100,  1000, 2500, 5000,
                                              7500, 9000, 9900, 9990, 9999, 10000};

// The values must be sorted and not empty. Adding 9999 before the division rounds the rank up:
// 0.01% of 20,000 values is (20,000 + 9999) / 10,000 = 2. For 0% the division gives 0, and max()
// raises it to rank 1, the minimum.
std::int64_t exactAt(const Values& sorted, std::int64_t percentHundredths) {
    const auto n = static_cast<std::int64_t>(sorted.size());
    const std::int64_t rank = std::max<std::int64_t>(1, (percentHundredths * n + 9999) / 10000);
    return sorted[static_cast<std::size_t>(rank - 1)];
}

}  // namespace

// Each test builds its own histograms, so no state passes between tests and their order does not
// matter.
class LatencyHistogramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every slot follows the one before without a gap, holds the values indexOf() sends it,
    // and is no wider than a 1024th of its lowest value (one below 2048).
    void slotsCoverTheRangeWithoutGaps() {
        QCOMPARE(LatencyHistogram::slotCount, 23 * 1024);
        // Values start at 1, since zero and negative ones are recorded as 1, so the slots in use
        // start at index 1 as well.
        QCOMPARE(LatencyHistogram::firstIndex(), 1);
        QVERIFY(LatencyHistogram::lastIndex() < LatencyHistogram::slotCount);
        QCOMPARE(LatencyHistogram::lowestEquivalent(LatencyHistogram::firstIndex()), 1);
        for (std::int64_t i = LatencyHistogram::firstIndex(); i <= LatencyHistogram::lastIndex();
             ++i) {
            const std::int64_t low = LatencyHistogram::lowestEquivalent(i);
            const std::int64_t high = LatencyHistogram::highestEquivalent(i);
            // The first slot has no predecessor to join up with. For the others, a gap would lose
            // values and an overlap would give one value two slots.
            if (i > LatencyHistogram::firstIndex())
                QCOMPARE(low, LatencyHistogram::highestEquivalent(i - 1) + 1);
            QCOMPARE(LatencyHistogram::indexOf(low), i);
            QCOMPARE(LatencyHistogram::indexOf(high), i);
            // At 4096 a slot may hold 4 values, at 2048 it may hold 2. Below 1024 the division
            // gives 0, so max() keeps the allowed width at one value.
            QVERIFY(high - low + 1 <= std::max<std::int64_t>(1, low / 1024));
            QVERIFY(low <= LatencyHistogram::medianEquivalent(i));
            QVERIFY(LatencyHistogram::medianEquivalent(i) <= high);
        }
        // The last slot has to contain the highest value but may reach beyond it, so only its two
        // ends are compared with that value.
        const std::int64_t last = LatencyHistogram::lastIndex();
        QVERIFY(LatencyHistogram::lowestEquivalent(last) <= LatencyHistogram::highest);
        QVERIFY(LatencyHistogram::highestEquivalent(last) >= LatencyHistogram::highest);
    }

    void percentiles_data() {
        QTest::addColumn<QString>("set");
        for (const QString& name : dataSetNames) QTest::newRow(qPrintable(name)) << name;
    }
    // Each percentile is the sorted values' at rank ceil(p/100 * n) to within 0.1% (exactly
    // below 2048 us), never below it and never above the max; 0 and 100 are min and max.
    void percentiles() {
        QFETCH(QString, set);
        Values values = dataSet(set);
        const LatencyHistogram histogram = histogramOf(values);
        std::sort(values.begin(), values.end());
        for (const std::int64_t h : hundredths) {
            const std::int64_t exact = exactAt(values, h);
            const std::int64_t got = histogram.valueAtPercentile(static_cast<double>(h) / 100.0);
            const QByteArray where = QByteArray::number(static_cast<double>(h) / 100.0) +
                                     "%: " + QByteArray::number(got) + " for " +
                                     QByteArray::number(exact);
            // The answer may lie above the exact value but not below it, so a reported percentile
            // does not understate a latency.
            QVERIFY2(got >= exact, where);
            // The whole-number division sets the allowance: for 1,234,567 it is 1234, and below
            // 1000 it is 0. Between 1000 and 2047 it would still allow 1 or 2, which the next
            // check rules out.
            QVERIFY2(got - exact <= exact / 1000, where);
            if (exact < 2048) QVERIFY2(got == exact, where);
            // The upper end of the top slot can lie above the largest recorded value, so the
            // result has to be capped at the maximum.
            QVERIFY2(got <= values.back(), where);
        }
        QCOMPARE(histogram.valueAtPercentile(0.0), values.front());
        QCOMPARE(histogram.valueAtPercentile(100.0), values.back());
        // Percentiles outside the range count as 0 and 100 and are not an error.
        QCOMPARE(histogram.valueAtPercentile(-5.0), values.front());
        QCOMPARE(histogram.valueAtPercentile(250.0), values.back());
    }

    void summaries_data() { percentiles_data(); }
    // Count, min, max and mean are the values' own; the deviation is theirs to the histogram's
    // resolution (and exact where every value has a slot of its own, or is the same).
    void summaries() {
        QFETCH(QString, set);
        const Values values = dataSet(set);
        const LatencyHistogram histogram = histogramOf(values);
        const auto n = static_cast<double>(values.size());
        // The sum is kept in whole numbers so that it can be compared exactly. Even 20,000 values
        // of an hour each add up to 7.2e13, far inside int64.
        std::int64_t sum = 0;
        for (const std::int64_t v : values) sum += v;
        const double mean = static_cast<double>(sum) / n;
        // The squares are divided by n, not by n - 1, so this is the deviation of the whole
        // population.
        double squares = 0;
        for (const std::int64_t v : values)
            squares += (static_cast<double>(v) - mean) * (static_cast<double>(v) - mean);
        const double deviation = std::sqrt(squares / n);

        QCOMPARE(histogram.count(), static_cast<std::int64_t>(values.size()));
        QCOMPARE(histogram.min(), *std::min_element(values.begin(), values.end()));
        QCOMPARE(histogram.max(), *std::max_element(values.begin(), values.end()));
        QCOMPARE(histogram.summary().sum, sum);
        QCOMPARE(histogram.mean(), mean);
        // The deviation is worked out from slots, hence the allowance of a thousandth. The small
        // constant covers sets whose deviation is zero, where a relative allowance would be zero
        // too.
        QVERIFY2(std::abs(histogram.stddev() - deviation) <= deviation / 1000 + 1e-9,
                 QByteArray::number(histogram.stddev()) + " for " + QByteArray::number(deviation));
        // A single repeated value need not sit in the middle of its slot, so measuring its
        // distance from the middle would give a small deviation where none exists.
        if (set == "one value many times" || set == "one value") QCOMPARE(histogram.stddev(), 0.0);
        if (set == "each below 2048 once")
            QVERIFY(std::abs(histogram.stddev() - deviation) < 1e-9 * deviation);
    }

    void mergeIsExact_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<bool>("alternate");
        for (const QString& name : dataSetNames) {
            QTest::newRow(qPrintable(name + ", halves")) << name << false;
            QTest::newRow(qPrintable(name + ", alternate values")) << name << true;
        }
    }
    // A set recorded in two histograms and added up is the set recorded in one: equal, and
    // every percentile, the mean and the deviation the same.
    void mergeIsExact() {
        QFETCH(QString, set);
        QFETCH(bool, alternate);
        Values values = dataSet(set);
        // This goes in after the shuffle and so comes last, which puts it in the second histogram
        // when the set is halved. For "one value" that leaves one value on each side.
        values.push_back(LatencyHistogram::highest + 5);  // one clamped, on one side only
        LatencyHistogram whole = histogramOf(values);
        LatencyHistogram first;
        LatencyHistogram second;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const bool toFirst = alternate ? i % 2 == 0 : i < values.size() / 2;
            (toFirst ? first : second).record(values[i]);
        }
        first.add(second);
        QVERIFY(first == whole);
        QCOMPARE(first.nonEmpty(), whole.nonEmpty());
        // The clamped value may be on either side of the addition, and its count has to survive
        // both ways.
        QCOMPARE(first.clampedCount(), 1);
        QCOMPARE(first.mean(), whole.mean());
        QCOMPARE(first.stddev(), whole.stddev());
        // The loop covers 0.0 to 100.0 in steps of a tenth, 1001 percentiles in all.
        for (int tenths = 0; tenths <= 1000; ++tenths)
            QCOMPARE(first.valueAtPercentile(tenths / 10.0),
                     whole.valueAtPercentile(tenths / 10.0));
        QCOMPARE(first.valueAtPercentile(99.999), whole.valueAtPercentile(99.999));

        // An empty histogram reports a min of 0, so taking the smaller of the two reported mins
        // would pull the result down to 0. Adding therefore has to ignore the empty side,
        // whichever side it is.
        LatencyHistogram empty;
        whole.add(empty);
        QVERIFY(whole == first);
        empty.add(first);
        QVERIFY(empty == first);
    }

    void equality_data() {
        QTest::addColumn<QList<qint64>>("left");
        QTest::addColumn<QList<qint64>>("right");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same values, other order")
            << QList<qint64>{5000, 70, 5000, 9} << QList<qint64>{9, 5000, 70, 5000} << true;
        // 4096 and 4097 share a slot, so the slot counts are equal and the kept min, max and sum
        // have to make the difference.
        QTest::newRow("same slot, other value")
            << QList<qint64>{4096} << QList<qint64>{4097} << false;
        QTest::newRow("same slots, other min")
            << QList<qint64>{4096, 9000} << QList<qint64>{4097, 9000} << false;
        QTest::newRow("same slots, other max")
            << QList<qint64>{10, 1'000'000} << QList<qint64>{10, 1'000'001} << false;
        // Both sides hold three values in one slot, from 4096 to 4097. The sums are 12,290 and
        // 12,289, so the sum alone tells them apart.
        QTest::newRow("same slots and ends, other sum")
            << QList<qint64>{4096, 4097, 4097} << QList<qint64>{4096, 4096, 4097} << false;
        QTest::newRow("one more value")
            << QList<qint64>{10, 20} << QList<qint64>{10, 20, 20} << false;
        // Both sides hold the highest value once, with the same ends and sum. They differ only in
        // the count of clamped values.
        QTest::newRow("held at the highest or clamped to it")
            << QList<qint64>{LatencyHistogram::highest}
            << QList<qint64>{LatencyHistogram::highest + 1} << false;
        QTest::newRow("both empty") << QList<qint64>{} << QList<qint64>{} << true;
    }
    void equality() {
        QFETCH(QList<qint64>, left);
        QFETCH(QList<qint64>, right);
        QFETCH(bool, equal);
        LatencyHistogram a;
        LatencyHistogram b;
        for (const qint64 v : left) a.record(v);
        for (const qint64 v : right) b.record(v);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    // "held" is the value the histogram keeps and "recorded" is how many it counts. "clamped"
    // counts cuts at the top only, so raising zero or a negative value to 1 leaves it at 0.
    void clamping_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<qint64>("recorded");
        QTest::addColumn<qint64>("clamped");
        constexpr qint64 top = LatencyHistogram::highest;
        QTest::newRow("zero") << qint64{0} << qint64{1} << qint64{1} << qint64{1} << qint64{0};
        QTest::newRow("negative") << qint64{-7} << qint64{2} << qint64{1} << qint64{2} << qint64{0};
        QTest::newRow("lowest") << qint64{1} << qint64{1} << qint64{1} << qint64{1} << qint64{0};
        QTest::newRow("highest") << top << qint64{1} << top << qint64{1} << qint64{0};
        QTest::newRow("just above the highest")
            << top + 1 << qint64{1} << top << qint64{1} << qint64{1};
        QTest::newRow("largest, three times")
            << std::numeric_limits<qint64>::max() << qint64{3} << top << qint64{3} << qint64{3};
        // A count of zero or less records nothing, so min, max and percentile read 0 as in an
        // empty histogram.
        QTest::newRow("count zero")
            << qint64{50} << qint64{0} << qint64{0} << qint64{0} << qint64{0};
        QTest::newRow("count negative")
            << qint64{50} << qint64{-2} << qint64{0} << qint64{0} << qint64{0};
    }
    // Below the lowest counts as the lowest; above the highest as the highest, and counted.
    void clamping() {
        QFETCH(qint64, value);
        QFETCH(qint64, count);
        QFETCH(qint64, held);
        QFETCH(qint64, recorded);
        QFETCH(qint64, clamped);
        LatencyHistogram histogram;
        histogram.record(value, count);
        QCOMPARE(histogram.count(), recorded);
        QCOMPARE(histogram.clampedCount(), clamped);
        QCOMPARE(histogram.min(), held);
        QCOMPARE(histogram.max(), held);
        // The sum is built from the value held, not the value passed in, so three of the largest
        // int64 add three times the highest value.
        QCOMPARE(histogram.summary().sum, held * recorded);
        QCOMPARE(histogram.valueAtPercentile(50), held);
        // An empty histogram has no bucket to compare. Otherwise all the values must share a
        // single one.
        if (recorded > 0) {
            const std::vector<LatencyHistogram::Bucket> expected = {
                {LatencyHistogram::indexOf(held), recorded}};
            QCOMPARE(histogram.nonEmpty(), expected);
        }
    }

    // A sum past int64 stays at the largest rather than wrapping round to a negative mean.
    void sumSaturates() {
        LatencyHistogram histogram;
        // The highest value is at least 3,000,000,000, since mergeIsExact() does not see that
        // outlier clamped. Multiplied by 2^40 it passes int64 in this first call, and the second
        // then adds to a sum already at its ceiling.
        histogram.record(LatencyHistogram::highest, std::int64_t{1} << 40);
        histogram.record(LatencyHistogram::highest, std::int64_t{1} << 40);
        QCOMPARE(histogram.summary().sum, std::numeric_limits<std::int64_t>::max());
        // add() has to hold the ceiling as well, where both sums are already at the largest int64.
        LatencyHistogram other = histogram;
        other.add(histogram);
        QCOMPARE(other.summary().sum, std::numeric_limits<std::int64_t>::max());
        QVERIFY(other.mean() > 0);
    }

    void emptyAndCleared() {
        LatencyHistogram histogram;
        // An empty histogram answers 0 throughout, so callers can ask for a mean or a percentile
        // without checking the count first.
        QCOMPARE(histogram.count(), 0);
        QCOMPARE(histogram.min(), 0);
        QCOMPARE(histogram.max(), 0);
        QCOMPARE(histogram.mean(), 0.0);
        QCOMPARE(histogram.stddev(), 0.0);
        QCOMPARE(histogram.valueAtPercentile(50), 0);
        QCOMPARE(histogram.valueAtPercentile(100), 0);
        QVERIFY(histogram.nonEmpty().empty());
        QVERIFY(histogram.summary() == LatencyHistogram::Summary{});

        // The extra value above the highest makes the clamped count non-zero, so the comparison
        // also shows that clear() resets that count.
        LatencyHistogram used = histogramOf(dataSet("two clusters"));
        used.record(LatencyHistogram::highest * 2);
        used.clear();
        QVERIFY(used == histogram);
        used.record(300);
        QCOMPARE(used.min(), 300);  // the min kept aside was cleared too
        QCOMPARE(used.max(), 300);
    }

    // nonEmpty() and summary() are the whole histogram.
    void rebuiltFromCounts() {
        LatencyHistogram histogram = histogramOf(dataSet("log-uniform to an hour"));
        histogram.record(LatencyHistogram::highest + 1, 4);
        // Slot counts alone do not identify a histogram: 4096 and 4097 give the same ones. The
        // summary has to supply the exact figures that equality also compares.
        const LatencyHistogram rebuilt =
            LatencyHistogram::fromCounts(histogram.nonEmpty(), histogram.summary());
        QVERIFY(rebuilt == histogram);
        QCOMPARE(rebuilt.clampedCount(), 4);
        QVERIFY(LatencyHistogram::fromCounts({}, {}) == LatencyHistogram());
    }
};

// The histogram is plain arithmetic, so the tests run without an application object.
QTEST_APPLESS_MAIN(LatencyHistogramTest)
#include "latency_histogram_test.moc"
