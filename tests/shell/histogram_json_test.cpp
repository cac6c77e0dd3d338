// The latency histogram as JSON: what is written, that it reads back equal (and adds up as
// the values would), and that a file another machine wrote wrongly is refused, saying why.
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "shell/load/histogram_json.h"

using shell::LatencyHistogram;
using Json = nlohmann::ordered_json;

namespace {

// 3, 3 and 5000 us: 5000 falls in the slot 5000..5003, index 3298.
LatencyHistogram small() {
    // Values below 2048 have a slot each, so 3 sits at index 3. The range 4096..8191 is cut into
    // slots of four, which gives 5000 the index 3072 + (5000 - 4096) / 4 = 3298. The rows of
    // refused_data() count on these numbers.
    LatencyHistogram histogram;
    histogram.record(3, 2);
    histogram.record(5000);
    return histogram;
}

// Gives n whole values spread evenly over the logarithm of 1..4.0e9, the same ones on each run
// because the seed is fixed. The upper bound lies above LatencyHistogram::highest, 3600000000, so
// about one value in 200 is clamped when recorded.
std::vector<std::int64_t> spread(int n) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(0.0, std::log(4.0e9));
    std::vector<std::int64_t> values;
    for (int i = 0; i < n; ++i)
        values.push_back(static_cast<std::int64_t>(std::exp(exponent(random))));
    return values;
}

}  // namespace

class HistogramJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The members in their order, and the slots as [index, count] pairs.
    void writtenForm() {
        // The whole compact text is compared, so a renamed, added or moved member fails here. The
        // sum is 3 + 3 + 5000 = 5006.
        QCOMPARE(QString::fromStdString(shell::histogramToJson(small()).dump()),
                 QString(R"({"unit":"us","lowest":1,"highest":3600000000,"significantDigits":3,)"
                         R"("count":3,"min":3,"max":5000,"sum":5006,"clamped":0,)"
                         R"("counts":[[3,2],[3298,1]]})"));
        QCOMPARE(QString::fromStdString(shell::histogramToJson(LatencyHistogram()).dump()),
                 QString(R"({"unit":"us","lowest":1,"highest":3600000000,"significantDigits":3,)"
                         R"("count":0,"min":0,"max":0,"sum":0,"clamped":0,"counts":[]})"));
    }

    void roundTrip_data() {
        QTest::addColumn<int>("values");
        QTest::addColumn<int>("clamped");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one value") << 1 << 0;
        QTest::newRow("many values") << 50000 << 0;
        QTest::newRow("many values, some clamped") << 50000 << 3;
        QTest::newRow("only clamped") << 0 << 2;
    }
    // Read back from the object and from its text, the histogram is the one written.
    void roundTrip() {
        QFETCH(int, values);
        QFETCH(int, clamped);
        LatencyHistogram histogram;
        for (const std::int64_t v : spread(values)) histogram.record(v);
        // In the rows with clamped 0 this records a value zero times, and the histogram must stay
        // as it was: the empty row could not be read back if min had moved while count stayed 0.
        histogram.record(LatencyHistogram::highest + 1000, clamped);
        const Json json = shell::histogramToJson(histogram);
        QVERIFY(shell::histogramFromJson(json) == histogram);
        const LatencyHistogram read = shell::histogramFromJsonText(json.dump(2));
        QVERIFY(read == histogram);
        QCOMPARE(read.clampedCount(), histogram.clampedCount());  // the spread's top is clamped
        // At least, not exactly: the spread may add clamped values of its own to those recorded
        // above.
        QVERIFY(read.clampedCount() >= clamped);
        QCOMPARE(read.mean(), histogram.mean());
        QCOMPARE(shell::histogramToJson(read), json);
    }

    // Two machines' histograms, written and read, add up to the histogram of all the values.
    void readHistogramsAddUp() {
        // Indexes 0, 3, ... 30000 put 10001 values in one and 20000 in other, so the two shares
        // differ in size as well as in content.
        const std::vector<std::int64_t> values = spread(30001);
        LatencyHistogram all;
        LatencyHistogram one;
        LatencyHistogram other;
        for (std::size_t i = 0; i < values.size(); ++i) {
            all.record(values[i]);
            (i % 3 == 0 ? one : other).record(values[i]);
        }
        LatencyHistogram sum = shell::histogramFromJsonText(shell::histogramToJson(one).dump());
        sum.add(shell::histogramFromJsonText(shell::histogramToJson(other).dump()));
        QVERIFY(sum == all);
        QCOMPARE(sum.valueAtPercentile(99.9), all.valueAtPercentile(99.9));
        QCOMPARE(sum.mean(), all.mean());
    }

    void refused_data() {
        // merge_patch() merges objects but replaces arrays whole, so a row about a single pair
        // repeats the entire counts list.
        QTest::addColumn<QString>("patch");  // merged into small()'s JSON; null removes
        QTest::addColumn<QString>("message");
        QTest::newRow("unit ms") << R"({"unit":"ms"})"
                                 << R"("unit" is "ms", not "us")";
        QTest::newRow("unit missing") << R"({"unit":null})"
                                      << R"(member "unit" is missing)";
        QTest::newRow("unit a number") << R"({"unit":1})"
                                       << R"("unit" is 1, not "us")";
        QTest::newRow("lowest 0") << R"({"lowest":0})"
                                  << R"("lowest" is 0, not 1)";
        QTest::newRow("highest a minute") << R"({"highest":60000000})"
                                          << R"("highest" is 60000000, not 3600000000)";
        QTest::newRow("two digits") << R"({"significantDigits":2})"
                                    << R"("significantDigits" is 2, not 3)";
        QTest::newRow("digits missing") << R"({"significantDigits":null})"
                                        << R"(member "significantDigits" is missing)";
        QTest::newRow("count fractional") << R"({"count":3.5})"
                                          << R"("count" is not a whole)";
        // The parser stores 3.0 as a floating-point number although its value is whole, and that
        // alone makes it unacceptable as a count.
        QTest::newRow("count written as a float") << R"({"count":3.0})"
                                                  << R"("count" is not a whole)";
        QTest::newRow("count a string") << R"({"count":"3"})"
                                        << R"("count" is not a whole)";
        // This is 2^64 - 1: it parses as an unsigned integer but does not fit a signed 64-bit
        // count, so it has to be refused before a conversion could turn it into -1.
        QTest::newRow("count past int64") << R"({"count":18446744073709551615})"
                                          << R"("count" 18446744073709551615 is too)";
        QTest::newRow("count missing") << R"({"count":null})"
                                       << R"(member "count" is missing)";
        QTest::newRow("min negative") << R"({"min":-3})"
                                      << R"("min" is negative)";
        QTest::newRow("sum missing") << R"({"sum":null})"
                                     << R"(member "sum" is missing)";
        QTest::newRow("unknown member") << R"({"total":3})"
                                        << R"(unknown member "total")";
        QTest::newRow("counts an object") << R"({"counts":{}})"
                                          << R"("counts" is not an array)";
        QTest::newRow("pair too short") << R"({"counts":[[3,2],[3298]]})"
                                        << "counts[1] is not an [index, count] pair";
        QTest::newRow("pair too long") << R"({"counts":[[3,2,0],[3298,1]]})"
                                       << "counts[0] is not an [index, count] pair";
        QTest::newRow("pair an object") << R"({"counts":[{"3":2},[3298,1]]})"
                                        << "counts[0] is not an [index, count] pair";
        QTest::newRow("index fractional") << R"({"counts":[[3.5,2],[3298,1]]})"
                                          << "counts[0] index is not a whole number";
        QTest::newRow("index zero") << R"({"counts":[[0,2],[3298,1]]})"
                                    << "index 0 is outside 1..23220";
        // 3600000000 lies in slot 23220 = 2048 + 20 * 1024 + 692, where a slot is 2097152 us wide.
        // This row is the first index beyond it.
        QTest::newRow("index just past the highest") << R"({"counts":[[3,2],[23221,1]]})"
                                                     << "index 23221 is outside 1..23220";
        QTest::newRow("index past the slots") << R"({"counts":[[3,2],[1000000,1]]})"
                                              << "index 1000000 is outside";
        QTest::newRow("index negative") << R"({"counts":[[-3,2],[3298,1]]})"
                                        << "index -3 is outside";
        // 4 - 1 is still 3, so the total agrees with count and only the sign gives this pair away.
        QTest::newRow("count negative") << R"({"counts":[[3,4],[3298,-1]]})"
                                        << "counts[1] count is negative: -1";
        QTest::newRow("indices descending") << R"({"counts":[[3298,1],[3,2]]})"
                                            << "index 3 does not follow index 3298";
        // The counts still add up to 3, yet an index may appear only once: each must be greater
        // than the one before.
        QTest::newRow("index twice") << R"({"counts":[[3,1],[3,1],[3298,1]]})"
                                     << "index 3 does not follow index 3";
        QTest::newRow("counts fall short") << R"({"count":4})"
                                           << R"(the counts add up to 3, not "count" 4)";
        QTest::newRow("counts too many") << R"({"counts":[[3,2],[3298,2]]})"
                                         << R"(the counts add up to 4, not "count" 3)";
        QTest::newRow("min above its slot") << R"({"min":4})"
                                            << "min 4 is not in the first non-empty slot (3..3)";
        QTest::newRow("min zero") << R"({"min":0})"
                                  << "min 0 is not in the first";
        // 5004 is the first value of the next slot and 4999 the last of the one before, so this
        // row and the next pin both edges of 5000..5003.
        QTest::newRow("max past its slot")
            << R"({"max":5004})"
            << "max 5004 is not in the last non-empty slot (5000..5003)";
        QTest::newRow("max below its slot") << R"({"max":4999})"
                                            << "max 4999 is not in the last";
        // Three values of at least 3 make 9 or more, so 8 misses by one; three of at most 5000
        // make 15000 or less, which the next row exceeds by one.
        QTest::newRow("sum too small") << R"({"sum":8})"
                                       << "sum 8 cannot be the sum of 3 values";
        QTest::newRow("sum too large") << R"({"sum":15001})"
                                       << "sum 15001 cannot be the sum";
        // A clamped value is held at the top of the range, but the last filled slot here ends at
        // 5003, so none can have been clamped.
        QTest::newRow("clamped below the highest") << R"({"clamped":1})"
                                                   << "clamped 1 does not fit";
        // Count, max and sum are set to 0 and the slots emptied; min is not in the patch and stays
        // 3 from small().
        QTest::newRow("empty with a min") << R"({"count":0,"counts":[],"max":0,"sum":0})"
                                          << "an empty histogram has min";
    }
    // Each near-copy of a good file differs in one thing, and the message names it.
    void refused() {
        QFETCH(QString, patch);
        QFETCH(QString, message);
        Json json = shell::histogramToJson(small());
        // The unpatched document must be readable, or a refusal below would prove nothing about
        // the patch.
        QVERIFY(shell::histogramFromJson(json) == small());
        json.merge_patch(Json::parse(patch.toStdString()));
        try {
            // The JSON library's own exceptions do not derive from std::runtime_error, so one that
            // escaped from the reader would fail the row instead of passing for a refusal.
            shell::histogramFromJson(json);
            QFAIL(qPrintable("read: " + QString::fromStdString(json.dump())));
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
    }

    void refusedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << R"({"unit":"us",)"
                                   << "not JSON";
        QTest::newRow("empty") << ""
                               << "not JSON";
        QTest::newRow("an array") << "[1,2]"
                                  << "not a JSON object but array";
        QTest::newRow("a number") << "3"
                                  << "not a JSON object but number";
    }
    // Covers what fails before any member is looked at. The catch names HistogramJsonError, so a
    // parser exception has to arrive here already turned into that type.
    void refusedText() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            shell::histogramFromJsonText(text.toStdString());
            QFAIL("read");
        } catch (const shell::HistogramJsonError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
    }

    // A file at the limits: every value clamped and a sum at the largest int64.
    void limitsAccepted() {
        LatencyHistogram histogram;
        // Even at 3600000000 each, 2^42 values add up to about 1.6e22, past the largest int64 of
        // about 9.2e18, so the sum must stop at that limit instead of wrapping.
        histogram.record(LatencyHistogram::highest * 10, std::int64_t{1} << 42);
        QCOMPARE(histogram.summary().sum, std::numeric_limits<std::int64_t>::max());
        // The stored sum is now far below count times min, and must not be refused for it as sum 8
        // is in refused_data().
        QVERIFY(shell::histogramFromJsonText(shell::histogramToJson(histogram).dump()) ==
                histogram);
    }
};

QTEST_APPLESS_MAIN(HistogramJsonTest)
#include "histogram_json_test.moc"
