// The latency histogram as the percentile distribution text HdrHistogram's plotter reads.
#include <QtTest>

#include <clocale>
#include <cmath>
#include <random>

#include "shell/load/histogram_text.h"

using shell::LatencyHistogram;

namespace {

QStringList linesOf(const std::string& text) {
    QStringList lines = QString::fromStdString(text).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

const QString header = "       Value     Percentile TotalCount 1/(1-Percentile)";
const QString layout = "#[Buckets =           22, SubBuckets     =         2048]";

}  // namespace

class HistogramTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 1..10 us once each, in microseconds: the whole text. Five steps to 50%, five more to
    // 75%, and so on; a slot gives a row for every step it reaches, the one that completes the
    // count a single row, then the 100% row without the last column.
    void tenValues() {
        LatencyHistogram histogram;
        for (int v = 10; v >= 1; --v) histogram.record(v);
        const QStringList expected = {
            header,
            "",
            "       1.000 0.000000000000          1           1.00",
            "       1.000 0.100000000000          1           1.11",
            "       2.000 0.200000000000          2           1.25",
            "       3.000 0.300000000000          3           1.43",
            "       4.000 0.400000000000          4           1.67",
            "       5.000 0.500000000000          5           2.00",
            "       6.000 0.550000000000          6           2.22",
            "       6.000 0.600000000000          6           2.50",
            "       7.000 0.650000000000          7           2.86",
            "       7.000 0.700000000000          7           3.33",
            "       8.000 0.750000000000          8           4.00",
            "       8.000 0.775000000000          8           4.44",
            "       8.000 0.800000000000          8           5.00",
            "       9.000 0.825000000000          9           5.71",
            "       9.000 0.850000000000          9           6.67",
            "       9.000 0.875000000000          9           8.00",
            "       9.000 0.887500000000          9           8.89",
            "       9.000 0.900000000000          9          10.00",
            "      10.000 0.912500000000         10          11.43",
            "      10.000 1.000000000000         10",
            "#[Mean    =        5.500, StdDeviation   =        2.872]",
            "#[Max     =       10.000, Total count    =           10]",
            layout,
        };
        const QStringList lines = linesOf(shell::percentileDistribution(histogram, 1.0));
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i) QCOMPARE(lines[i], expected[i]);
    }

    // In milliseconds by default. A row shows the highest value of its slot (1 s is held in
    // 999.936..1000.447 ms); the footer's max is the exact one.
    void millisecondsByDefault() {
        LatencyHistogram histogram;
        histogram.record(500, 3);
        histogram.record(1'000'000);
        const QStringList lines = linesOf(shell::percentileDistribution(histogram));
        QCOMPARE(lines.size(), 2 + 11 + 2 + 3);
        QCOMPARE(lines[0], header);
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[2], "       0.500 0.000000000000          3           1.00");
        QCOMPARE(lines[12], "       0.500 0.750000000000          3           4.00");
        QCOMPARE(lines[13], "    1000.447 0.775000000000          4           4.44");
        QCOMPARE(lines[14], "    1000.447 1.000000000000          4");
        QCOMPARE(lines[15], "#[Mean    =      250.375, StdDeviation   =      432.879]");
        QCOMPARE(lines[16], "#[Max     =     1000.000, Total count    =            4]");
        QCOMPARE(lines[17], layout);
    }

    void empty() {
        const QStringList expected = {
            header,
            "",
            "#[Mean    =        0.000, StdDeviation   =        0.000]",
            "#[Max     =        0.000, Total count    =            0]",
            layout,
        };
        QCOMPARE(linesOf(shell::percentileDistribution(LatencyHistogram())), expected);
    }

    // On many values the rows climb in value, percentile and count, each row's value is the
    // slot valueAtPercentile() finds for its percentile, and the last is 100% of the count.
    void rowsAgreeWithPercentiles() {
        std::mt19937_64 random(99);
        std::lognormal_distribution<double> latency(std::log(20000.0), 1.2);
        LatencyHistogram histogram;
        for (int i = 0; i < 100000; ++i) histogram.record(std::llround(latency(random)));
        const QStringList lines = linesOf(shell::percentileDistribution(histogram, 1.0));
        QCOMPARE(lines.first(), header);
        QCOMPARE(lines.last(), layout);
        const QStringList rows = lines.mid(2, lines.size() - 5);
        QVERIFY(rows.size() > 60);
        double previousValue = 0;
        double previousLevel = -1;
        qint64 previousCount = 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QStringList columns = rows[i].split(' ', Qt::SkipEmptyParts);
            const bool last = i == rows.size() - 1;
            QCOMPARE(columns.size(), last ? 3 : 4);
            const double value = columns[0].toDouble();
            const double level = columns[1].toDouble();
            const qint64 count = columns[2].toLongLong();
            QVERIFY(value >= previousValue);
            QVERIFY(level > previousLevel);
            QVERIFY(count >= previousCount);
            if (!last)  // to the two decimals shown, and the twelve the percentile has
                QVERIFY(std::abs(columns[3].toDouble() - 1 / (1 - level)) <=
                        0.005 + 1e-11 / ((1 - level) * (1 - level)));
            if (i > 0 && !last) {
                const std::int64_t slot = LatencyHistogram::highestEquivalent(
                    LatencyHistogram::indexOf(histogram.valueAtPercentile(level * 100)));
                QCOMPARE(value, static_cast<double>(slot));
            }
            previousValue = value;
            previousLevel = level;
            previousCount = count;
        }
        QCOMPARE(previousLevel, 1.0);
        QCOMPARE(previousCount, histogram.count());
    }

    // A locale with a decimal comma does not reach the text.
    void sameInAnyLocale() {
        LatencyHistogram histogram;
        histogram.record(1500);
        const std::string inC = shell::percentileDistribution(histogram);
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
            QSKIP("no locale with a decimal comma here");
        const std::string inOther = shell::percentileDistribution(histogram);
        std::setlocale(LC_ALL, previous.c_str());
        QCOMPARE(QString::fromStdString(inOther), QString::fromStdString(inC));
    }
};

QTEST_APPLESS_MAIN(HistogramTextTest)
#include "histogram_text_test.moc"
