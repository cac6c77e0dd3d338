// The parts of a load run that need no service: when iterations are due, how thresholds read
// and judge, and runs merged exactly from their JSON reports.
#include <QtTest>

#include <cmath>

#include "shell/load/load_report.h"
#include "shell/load/load_schedule.h"
#include "shell/load/load_thresholds.h"

using namespace shell::load;
using namespace std::chrono_literals;

namespace {

// An absent duration becomes -1, a value no accepted duration gives, so the tables below write -1
// for "refused" and a due time can be compared as a plain number.
double secondsOf(std::optional<Duration> duration) {
    return duration ? std::chrono::duration<double>(*duration).count() : -1;
}

// A result of one case whose latencies are the values given (microseconds).
LoadResult resultWith(const std::vector<std::int64_t>& latencies, double seconds, double targetRate,
                      std::int64_t errors = 0) {
    // Every latency and error goes to both the iterations and the one case, so a threshold on
    // "first page" and one on the whole run see the same numbers. An empty list gives a run that
    // completed nothing.
    LoadResult result;
    result.suite = "smoke";
    result.started = "2026-12-18T10:00:00Z";
    result.seconds = seconds;
    result.targetRate = targetRate;
    result.connections = 4;
    result.iterations.name = "iteration";
    SubjectStats item;
    item.name = "first page";
    for (const std::int64_t us : latencies) {
        for (SubjectStats* stats : {&result.iterations, &item}) {
            ++stats->completed;
            stats->responseTime.record(us);
            // Half the response time, so 1000 us is served in 500 us: the two histograms differ,
            // and one read in place of the other would show.
            stats->serviceTime.record(us / 2);
        }
    }
    for (std::int64_t i = 0; i < errors; ++i) {
        result.iterations.recordError(ErrorKind::transport, "Connection refused");
        item.recordError(ErrorKind::transport, "Connection refused");
    }
    // The case is copied into the result here, so whatever is recorded on `item` has to come
    // before this line.
    result.cases.push_back(item);
    // The whole run sits in a single timeline entry for second 1, whatever `seconds` says.
    // mergeIsExact relies on that: two such runs share the second and must fold into one entry.
    result.timeline.push_back(
        {1, static_cast<std::int64_t>(latencies.size()), errors, 0, targetRate, 100, 200});
    return result;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test it is named after, which then runs once per row and reads the columns by name with QFETCH,
// so slot names and column names must stay in step.
class LoadUnitsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void durations() {
        // The rows with -1 must be refused: a number without a unit, a negative one, a space
        // before the unit, an empty text, and 200 hours, which is longer than a week (168 hours).
        const std::vector<std::pair<std::string, double>> cases = {
            {"500ms", 0.5}, {"10s", 10}, {"2m", 120}, {"1h", 3600}, {"1.5s", 1.5},
            {"10", -1},     {"-1s", -1}, {"1 s", -1}, {"", -1},     {"200h", -1}};
        for (const auto& [text, seconds] : cases) {
            QCOMPARE(secondsOf(parseDuration(text)), seconds);
        }
        // The text keeps to whole numbers of a unit: 90 s stays "90s" rather than 1.5 minutes, 120
        // s becomes "2m", and 1.5 s falls back to milliseconds.
        QCOMPARE(durationText(90s), std::string("90s"));
        QCOMPARE(durationText(2min), std::string("2m"));
        QCOMPARE(durationText(1500ms), std::string("1500ms"));
    }

    // At a constant rate the i-th iteration is due at i / rate; none after the run.
    void constantRate() {
        // At 200 a second the gap is 5 ms, so iteration 1999 is due at 1999 * 5 ms = 9.995 s.
        // Iteration 2000 would fall exactly on 10 s, and the end of the run is exclusive, which
        // leaves indices 0 to 1999.
        const Schedule schedule = Schedule::constant(200, 10s);
        QCOMPARE(secondsOf(schedule.due(0)), 0.0);
        QCOMPARE(secondsOf(schedule.due(1)), 0.005);
        QCOMPARE(secondsOf(schedule.due(1999)), 9.995);
        QVERIFY(!schedule.due(2000));
        QCOMPARE(schedule.plannedIterations(), 2000.0);
        QCOMPARE(schedule.rateAt(3s), 200.0);
    }

    // Ramps: the iterations due by a time are the integral of the rate, due times ascend,
    // and a stage at rate 0 has none.
    void stagesRampLinearly() {
        // A stage ramps from the rate the one before ended at, the first from 0. So this climbs
        // from 0 to 100/s (10 s * 50 on average = 500 iterations), holds 100/s (1000), then falls
        // to 0 (5 s * 50 = 250).
        const Schedule schedule = Schedule::stages(parseStages("10s:100,10s:100,5s:0"));
        QCOMPARE(schedule.length(), Duration(25s));
        QCOMPARE(schedule.plannedIterations(), 500.0 + 1000.0 + 250.0);
        QCOMPARE(schedule.rateAt(5s), 50.0);
        QCOMPARE(schedule.rateAt(15s), 100.0);
        // Halfway through the last stage, 2.5 s of 5 s, the rate has fallen from 100 to 50.
        QCOMPARE(schedule.rateAt(22500ms), 50.0);
        // By 5 s of the first ramp, 0.5 * 50/s * 5 s = 125 iterations are due.
        QVERIFY(std::abs(secondsOf(schedule.due(125)) - 5.0) < 1e-6);
        // Index 500 falls on the boundary between the ramp and the steady stage, and index 1000
        // comes 500 iterations later at 100/s, so 5 s later. Both check that a later stage counts
        // on from the iterations of those before it.
        QVERIFY(std::abs(secondsOf(schedule.due(500)) - 10.0) < 1e-6);
        QVERIFY(std::abs(secondsOf(schedule.due(1000)) - 15.0) < 1e-6);
        // Starting below zero lets iteration 0, due at 0 s, pass the first comparison.
        double last = -1;
        std::uint64_t index = 0;
        // The loop ends at the first index without a due time. That index equals the number of
        // iterations due, 1750, and must agree with plannedIterations() above.
        for (; schedule.due(index); ++index) {
            const double at = secondsOf(schedule.due(index));
            QVERIFY(at >= last);
            last = at;
        }
        QCOMPARE(index, std::uint64_t{1750});
        QVERIFY(last < 25.0);
        // With no rate at all the integral stays 0, so not even iteration 0 is due, unlike the
        // constant schedule, where it is due at once.
        const Schedule idle = Schedule::stages(parseStages("5s:0"));
        QVERIFY(!idle.due(0));
    }

    // Stages are numbered from 1 in the messages, and the faulty one is quoted. The expected texts
    // are beginnings of the message, so what follows "must be" can change freely.
    void stageMistakes_data() {
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rate") << "30s"
                                 << "stage 1 '30s' is not DURATION:RATE";
        QTest::newRow("no unit") << "30s:10,60:5"
                                 << "stage 2 '60:5': the duration must be";
        QTest::newRow("zero length") << "0s:10"
                                     << "stage 1 '0s:10': the duration must be";
        QTest::newRow("bad rate") << "30s:ten"
                                  << "stage 1 '30s:ten': the rate must be";
        // A trailing comma is not ignored: it opens a second, empty stage, which is refused.
        QTest::newRow("empty stage") << "30s:10,"
                                     << "stage 2 '' is not DURATION:RATE";
        // Either stage would fit alone; it is their sum, 200 hours against the 168 of a week, that
        // is refused.
        QTest::newRow("too long") << "100h:1,100h:1"
                                  << "the stages last more than a week";
    }
    void stageMistakes() {
        QFETCH(QString, stages);
        QFETCH(QString, message);
        // QFAIL is reached only when the parse returns normally. An exception of another type is
        // not caught here and fails the test too.
        try {
            (void)parseStages(stages.toStdString());
            QFAIL("accepted");
        } catch (const ScheduleError& error) {
            QVERIFY2(QString(error.what()).startsWith(message), error.what());
        }
    }

    // The limits are in the units the parser stores: times in microseconds (200 ms is 200000),
    // percentages as fractions (0.1% is 0.001), and counts and rates as written. `below` is true
    // for "<" and false for ">".
    void thresholdsRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caseName");
        QTest::addColumn<int>("metric");
        QTest::addColumn<double>("limit");
        QTest::addColumn<bool>("below");
        using M = Threshold::Metric;
        QTest::newRow("p99 ms") << "p99<200ms"
                                << "" << int(M::percentile) << 200000.0 << true;
        QTest::newRow("p99.9 s") << "p99.9<1s"
                                 << "" << int(M::percentile) << 1e6 << true;
        QTest::newRow("max us") << "max<900us"
                                << "" << int(M::max) << 900.0 << true;
        QTest::newRow("mean") << "mean<5ms"
                              << "" << int(M::mean) << 5000.0 << true;
        QTest::newRow("errors %") << "errors<0.1%"
                                  << "" << int(M::errors) << 0.001 << true;
        QTest::newRow("errors count") << "errors<5"
                                      << "" << int(M::errors) << 5.0 << true;
        QTest::newRow("rate %") << "rate>95%"
                                << "" << int(M::rate) << 0.95 << false;
        QTest::newRow("rate absolute") << "rate>900"
                                       << "" << int(M::rate) << 900.0 << false;
        QTest::newRow("a case") << "first page:p99<50ms"
                                << "first page" << int(M::percentile) << 50000.0 << true;
        // The case name runs up to the last colon, so a name may itself hold colons: "a:b:p50<1ms"
        // is metric p50 of case "a:b".
        QTest::newRow("a case with a colon") << "a:b:p50<1ms"
                                             << "a:b" << int(M::percentile) << 1000.0 << true;
    }
    void thresholdsRead() {
        QFETCH(QString, text);
        QFETCH(QString, caseName);
        QFETCH(int, metric);
        QFETCH(double, limit);
        QFETCH(bool, below);
        const Threshold threshold = parseThreshold(text.toStdString());
        QCOMPARE(QString::fromStdString(threshold.caseName), caseName);
        QCOMPARE(static_cast<int>(threshold.metric), metric);
        // A tolerance is used because a limit worked out from a percentage need not be the same
        // double as the literal in the table.
        QVERIFY(std::abs(threshold.limit - limit) < 1e-9);
        QCOMPARE(threshold.below, below);
    }

    // A unit must suit its metric: latencies take a time, errors a count or a percentage.
    void thresholdMistakes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no unit") << "p99<200"
                                 << "needs a time with its unit";
        QTest::newRow("percent of a time") << "p99<5%"
                                           << "needs a time with its unit";
        QTest::newRow("time for errors") << "errors<5ms"
                                         << "takes a number or a percentage";
        QTest::newRow("unknown metric") << "p99x<5ms"
                                        << "cannot be read";
        QTest::newRow("no comparison") << "p99=5ms"
                                       << "cannot be read";
        // The two ends of the range fail differently: p100 does not read as a metric, while p0
        // reads and is then refused for its value. The largest latency is asked for with max.
        QTest::newRow("p100") << "p100<1s"
                              << "cannot be read";
        QTest::newRow("p0") << "p0<1s"
                            << "not above 0 and below 100";
        // A colon with nothing before it is an error, not a threshold on all iterations.
        QTest::newRow("empty case") << ":p99<1s"
                                    << "names no case";
        QTest::newRow("errors over 100%") << "errors<101%"
                                          << "more than 100%";
    }
    void thresholdMistakes() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            (void)parseThreshold(text.toStdString());
            QFAIL("accepted");
        } catch (const ThresholdError& error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
        }
    }

    // Judged on the case named, else the iterations; nothing completed never passes a
    // latency threshold.
    void thresholdsJudge() {
        // Of 1000 completed values, the first 990 in order are 1 ms, so p99 still lands on a fast
        // one while p99.5, the 995th, lands on 500 ms. The 10 errors come on top of the completed
        // ones, which makes 1010 attempts.
        std::vector<std::int64_t> latencies(990, 1000);
        latencies.insert(latencies.end(), 10, 500000);  // 1% at 500 ms
        const LoadResult result = resultWith(latencies, 10, 100, 10);
        const auto judged = [&](const std::string& text) {
            return judgeThresholds({parseThreshold(text)}, result).front().outcome;
        };
        QVERIFY(judged("p99<2ms").held);
        QVERIFY(!judged("p99.5<2ms").held);
        QVERIFY(judged("max<501ms").held);
        QVERIFY(!judged("max<499ms").held);
        QVERIFY(judged("errors<1.1%").held);  // 10 of 1010
        QVERIFY(!judged("errors<0.9%").held);
        // Exactly 10 errors do not satisfy "errors<10", and a rate of exactly the target does not
        // satisfy "rate>100%" below: both comparisons are strict.
        QVERIFY(!judged("errors<10").held);
        QVERIFY(judged("rate>98%").held);  // 1000 in 10 s of a target of 100/s
        QVERIFY(!judged("rate>100%").held);
        QVERIFY(judged("first page:p50<2ms").held);
        QCOMPARE(QString::fromStdString(judged("p99<2ms").measured), QString("p99 = 1.00 ms"));
        QCOMPARE(QString::fromStdString(judged("errors<1.1%").measured),
                 QString("errors = 0.990% (10 of 1010)"));
        // Without this rule a run that completed nothing could pass "p99<1s" with a percentile of
        // zero.
        const LoadResult empty = resultWith({}, 10, 100);
        const ThresholdOutcome nothing =
            judgeThresholds({parseThreshold("p99<1s")}, empty).front().outcome;
        QVERIFY(!nothing.held);
        QVERIFY(QString::fromStdString(nothing.measured).contains("nothing completed"));
    }

    // Two runs read back from their JSON add up to the run of all their values: counts,
    // errors and every percentile; the rates add.
    void mergeIsExact() {
        // Every third value goes left, so the runs hold 1000 and 2000 values. The squares taken
        // modulo 97001 scatter the values between 17 and 97017 us, so both sides overlap across
        // the range rather than splitting into fast and slow.
        std::vector<std::int64_t> left;
        std::vector<std::int64_t> right;
        for (std::int64_t i = 1; i <= 3000; ++i)
            (i % 3 == 0 ? left : right).push_back(i * i % 97001 + 17);
        std::vector<std::int64_t> all = left;
        all.insert(all.end(), right.begin(), right.end());
        // The report goes through its text, not just the JSON object, so anything lost in writing
        // or parsing the numbers would break the equalities below.
        const auto throughJson = [](const LoadResult& run) {
            return resultFromJson(nlohmann::ordered_json::parse(resultToJson(run, {}).dump()));
        };
        const LoadResult merged = mergeResults(
            {throughJson(resultWith(left, 10, 50, 2)), throughJson(resultWith(right, 10, 50, 3))});
        // The expected run is built with the sums: 50 + 50 for the target and 2 + 3 errors. Its
        // length stays 10 s because merged runs count as side by side, so both sides achieve 3000
        // / 10 = 300 a second.
        const LoadResult whole = resultWith(all, 10, 100, 5);
        QCOMPARE(merged.iterations.completed, whole.iterations.completed);
        QCOMPARE(merged.iterations.errorCount(), std::int64_t{5});
        // Whole histograms are compared. Percentiles of two runs cannot be combined into the
        // percentile of their union, so the merge has to add up the recorded values.
        QVERIFY(merged.iterations.responseTime == whole.iterations.responseTime);
        QVERIFY(merged.cases.front().serviceTime == whole.cases.front().serviceTime);
        for (const double p : {50.0, 90.0, 99.0, 99.9, 99.99, 100.0}) {
            QCOMPARE(merged.iterations.responseTime.valueAtPercentile(p),
                     whole.iterations.responseTime.valueAtPercentile(p));
        }
        QCOMPARE(merged.targetRate, 100.0);
        QCOMPARE(merged.achievedRate(), whole.achievedRate());
        QCOMPARE(merged.runs, 2);
        QCOMPARE(merged.timeline.size(), std::size_t{1});
        // Second 1 of both runs became one entry holding 1000 + 2000 completed.
        QCOMPARE(merged.timeline.front().completed, std::int64_t{3000});
    }

    // Runs merge only when their cases have the same names; otherwise figures of different cases
    // would be added up. The message gives both names, counting runs from 1.
    void mergeRefusesOtherRuns() {
        LoadResult other = resultWith({1000}, 10, 50);
        other.cases.front().name = "another case";
        try {
            (void)mergeResults({resultWith({1000}, 10, 50), other});
            QFAIL("merged");
        } catch (const LoadReportError& error) {
            QVERIFY2(QString(error.what()).contains("'another case' where run 1 has 'first page'"),
                     error.what());
        }
    }

    // The first column is a key that reportJsonMistakes matches to pick the damage it does, so a
    // new row needs a matching branch there; without one the report stays valid and the test ends
    // in "read".
    void reportJsonMistakes_data() {
        QTest::addColumn<QString>("mutation");
        QTest::addColumn<QString>("message");
        QTest::newRow("another document") << "format"
                                          << "no report of dataquery-client load";
        QTest::newRow("another version") << "version"
                                         << "version is not 1";
        QTest::newRow("negative count") << "completed"
                                        << "negative count";
        QTest::newRow("no histogram") << "histogram"
                                      << "has no histograms";
        QTest::newRow("no cases") << "cases"
                                  << "no list of cases";
    }
    void reportJsonMistakes() {
        QFETCH(QString, mutation);
        QFETCH(QString, message);
        // Starting from a valid report and damaging one place ties the error to that place.
        nlohmann::ordered_json json = resultToJson(resultWith({1000, 2000}, 10, 50), {});
        if (mutation == "format") json["format"] = "something else";
        if (mutation == "version") json["version"] = 7;
        if (mutation == "completed") json["iterations"]["completed"] = -1;
        if (mutation == "histogram") json["cases"][0]["responseTimeUs"].erase("histogram");
        if (mutation == "cases") json["cases"] = "none";
        try {
            (void)resultFromJson(json);
            QFAIL("read");
        } catch (const LoadReportError& error) {
            QVERIFY2(QString(error.what()).contains(message), error.what());
        }
    }

    // The text a person reads: the run, the table with both kinds of time, the errors with
    // the first of each kind, the thresholds.
    void textReportContents() {
        // Three completed in 10 s is 0.3/s, which is 60% of the 0.5/s target. The p99 of three
        // values is the largest, 3 ms, so "p99<2ms" fails and its line shows the measured value.
        const LoadResult result = resultWith({1000, 2000, 3000}, 10, 0.5, 1);
        const std::string text =
            textReport(result, judgeThresholds({parseThreshold("p99<2ms")}, result));
        for (const char* part : {"load smoke: open model, 10.0 s, target 0.5/s, 4 connections",
                                 "iterations: 3 completed, 1 errors, 0.3/s achieved (60.0% of "
                                 "target), 0 late starts",
                                 "p99.99", "first page", "response", "service",
                                 "first page: 1 transport (the first: Connection refused)",
                                 "  FAILED  p99<2ms  (p99 = 3.00 ms)"}) {
            // On a miss the whole report is printed after the part sought, so the difference can
            // be seen without running it again.
            QVERIFY2(text.find(part) != std::string::npos,
                     (std::string(part) + "\n" + text).c_str());
        }
    }
};

// QTEST_MAIN supplies main(). The .moc file included after it holds the meta-object code for the
// class, which Q_OBJECT needs when the class is declared in a .cpp file.
QTEST_MAIN(LoadUnitsTest)
#include "load_units_test.moc"
