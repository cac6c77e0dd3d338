// The load run's charts and its HTML page: well-formed SVG holding its curves and labels,
// every outside text escaped, nothing the page would fetch or run, and a size bounded
// whatever the run's length.
#include <QtTest>

#include <QXmlStreamReader>

#include "shell/load/load_charts.h"
#include "shell/load/load_html.h"
#include "shell/load/load_report.h"

using namespace shell::load;

namespace {

const std::string hostile = "<script>alert(\"x\")</script> & 'q'";

// What a chart holds, read as XML: its root's attributes, its texts, its curves' point counts
// by class and its marks by class. An empty `error` means it parsed.
struct Chart {
    QString error;
    QXmlStreamAttributes root;
    QStringList texts;
    QMap<QString, QList<QList<QPointF>>> curves;
    QMap<QString, int> marks;
};

Chart readChart(const std::string& svg) {
    Chart chart;
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    QString title;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        const QString name = reader.name().toString();
        const QString kind = reader.attributes().value("class").toString();
        if (name == "svg" && chart.root.isEmpty()) {
            chart.root = reader.attributes();
        } else if (name == "text" || name == "title") {
            chart.texts << reader.readElementText();
        } else if (name == "polyline") {
            QList<QPointF> points;
            for (const QString& pair : reader.attributes().value("points").toString().split(' ')) {
                const QStringList xy = pair.split(',');
                points << QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
            }
            chart.curves[kind] << points;
        } else if (name == "rect" && !kind.isEmpty()) {
            ++chart.marks[kind];
        }
    }
    if (reader.hasError()) chart.error = reader.errorString();
    return chart;
}

bool holdsText(const Chart& chart, const QString& part) {
    return std::any_of(chart.texts.begin(), chart.texts.end(),
                       [&](const QString& text) { return text.contains(part); });
}

// A run of `seconds` seconds of `caseCount` cases at 100 a second, with a stall that makes
// the seconds `stall`.. `stall`+2 slow, late and failing.
LoadResult runOf(double seconds, int caseCount = 2, double stall = 30) {
    LoadResult result;
    result.suite = "smoke";
    result.started = "2026-12-18T10:00:00Z";
    result.seconds = seconds;
    result.targetRate = 100;
    result.connections = 8;
    result.iterations.name = "iteration";
    for (int k = 0; k < caseCount; ++k) {
        SubjectStats item;
        item.name = "case " + std::to_string(k + 1);
        result.cases.push_back(item);
    }
    for (std::int64_t i = 0; i < 20000; ++i) {
        const std::int64_t us = 800 + (i * 7919) % 9000 + (i % 1000 == 0 ? 900000 : 0);
        for (SubjectStats* stats : {&result.iterations, &result.cases[i % caseCount]}) {
            ++stats->completed;
            stats->responseTime.record(us);
            stats->serviceTime.record(us / 2 + 100);
        }
    }
    result.iterations.recordError(ErrorKind::transport, "Connection refused");
    result.iterations.recordError(ErrorKind::fault, "soapenv:Server: the query failed");
    result.cases.front().recordError(ErrorKind::transport, "Connection refused");
    result.cases.back().recordError(ErrorKind::fault, "soapenv:Server: the query failed");
    for (double second = 1; second <= seconds; ++second) {
        const bool slow = second >= stall && second < stall + 2;
        result.timeline.push_back({second, slow ? 40 : 100, slow ? 3 : 0, slow ? 60 : 0, 100,
                                   slow ? 400000 : 2500, slow ? 1500000 : 9000});
    }
    return result;
}

std::vector<ThresholdVerdict> verdictsOf(const LoadResult& result) {
    return judgeThresholds({parseThreshold("p99<2ms"), parseThreshold("errors<5")}, result);
}

}  // namespace

class LoadHtmlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both charts are standalone SVG with their size, axes, legend and curves.
    void chartsHoldTheirParts() {
        const LoadResult result = runOf(120);
        const std::string timelineSvg = latencyTimelineSvg(result, {900, 360});
        const Chart timeline = readChart(timelineSvg);
        QVERIFY2(timeline.error.isEmpty(), qPrintable(timeline.error));
        QVERIFY(timelineSvg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0) == 0);
        QCOMPARE(timeline.root.value("width").toString(), QString("900"));
        QCOMPARE(timeline.root.value("height").toString(), QString("360"));
        QCOMPARE(timeline.root.value("viewBox").toString(), QString("0 0 900 360"));
        QCOMPARE(timeline.root.value("font-family").toString(), QString("sans-serif"));
        for (const char* part : {"p99 response time", "p50 response time", "completed/s",
                                 "target/s", "late starts", "errors", "iterations per second",
                                 "response time (ms, log scale)", "time from the start (s)"}) {
            QVERIFY2(holdsText(timeline, part), part);
        }
        for (const char* curve : {"p50", "p99", "completed", "target"}) {
            QVERIFY2(timeline.curves.value(curve).size() == 1, curve);
            QCOMPARE(timeline.curves.value(curve).front().size(), 120);
        }
        // The stall's two seconds are marked, late and failing.
        QCOMPARE(timeline.marks.value("late"), 2);
        QCOMPARE(timeline.marks.value("errors"), 2);
        // Its p99 (1.5 s) is the curve's highest point, on a log axis reaching 10 s.
        const QList<QPointF> p99 = timeline.curves.value("p99").front();
        const auto highest =
            std::min_element(p99.begin(), p99.end(), [](auto a, auto b) { return a.y() < b.y(); });
        QCOMPARE(highest - p99.begin(), qsizetype{29});
        QVERIFY(timeline.texts.contains("10000"));
        QVERIFY(timeline.texts.contains("1"));

        const std::string percentilesSvg = percentilePlotSvg(result);
        const Chart percentiles = readChart(percentilesSvg);
        QVERIFY2(percentiles.error.isEmpty(), qPrintable(percentiles.error));
        QCOMPARE(percentiles.root.value("viewBox").toString(), QString("0 0 800 320"));
        for (const char* part :
             {"0%", "90%", "99%", "99.9%", "99.99%", "latency (ms)", "response time (from due)",
              "service time (from sent)", "20000 iterations"}) {
            QVERIFY2(percentiles.texts.contains(part) || holdsText(percentiles, part), part);
        }
        QVERIFY(percentiles.texts.contains("99.999%"));  // 20000 values reach past 4 nines
        // Latency never falls as the percentile rises: y never grows along the curve (SVG's y
        // points down), and the response time lies above the service time.
        for (const char* curve : {"response", "service"}) {
            const QList<QPointF> points = percentiles.curves.value(curve).value(0);
            QVERIFY2(points.size() > 100, curve);
            for (qsizetype i = 1; i < points.size(); ++i) {
                QVERIFY(points[i].x() > points[i - 1].x());
                QVERIFY(points[i].y() <= points[i - 1].y());
            }
        }
        QVERIFY(percentiles.curves["response"][0].back().y() <
                percentiles.curves["service"][0].back().y());
    }

    // Names from the suite and the errors are escaped everywhere; the SVG reads back the
    // name as it was.
    void hostileNamesAreEscaped() {
        LoadResult result = runOf(10);
        result.suite = hostile;
        result.cases.front().name = hostile;
        result.cases.front().firstErrors[0] = "<b>refused</b> & \"gone\"";
        result.stopReason = "<i>interrupted</i>";
        const std::vector<ThresholdVerdict> verdicts =
            judgeThresholds({parseThreshold(hostile + ":p99<2ms")}, result);
        for (const std::string& svg : {latencyTimelineSvg(result), percentilePlotSvg(result)}) {
            const Chart chart = readChart(svg);
            QVERIFY2(chart.error.isEmpty(), qPrintable(chart.error));
            QVERIFY(holdsText(chart, QString::fromStdString(hostile)));
            QVERIFY(svg.find("<script") == std::string::npos);
        }
        const std::string html = loadHtmlReport(result, verdicts);
        for (const char* raw : {"<script", "<b>", "<i>", "\"gone\""}) {
            QVERIFY2(html.find(raw) == std::string::npos, raw);
        }
        for (const char* escaped :
             {"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; 'q'",
              "&lt;b&gt;refused&lt;/b&gt; &amp; &quot;gone&quot;", "&lt;i&gt;interrupted&lt;/i&gt;",
              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; 'q':p99&lt;2ms"}) {
            QVERIFY2(html.find(escaped) != std::string::npos, escaped);
        }
    }

    // One file that fetches and runs nothing, with both charts, the table, the errors and the
    // thresholds.
    void htmlIsSelfContained() {
        LoadResult result = runOf(120);
        result.iterations.lateStarts = 60;
        result.iterations.worstLatenessUs = 1400000;
        const std::string html = loadHtmlReport(result, verdictsOf(result));
        QVERIFY(html.rfind("<!DOCTYPE html>", 0) == 0);
        const QString lower = QString::fromStdString(html).toLower();
        for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link",
                                    "<iframe", "<object", "<embed", "javascript:"}) {
            QVERIFY2(!lower.contains(outside), outside);
        }
        QCOMPARE(lower.count("<svg xmlns=\"http://www.w3.org/2000/svg\""), 2);
        QCOMPARE(lower.count("</svg>"), 2);
        for (const char* part : {"<meta charset=\"utf-8\">",
                                 "<style>",
                                 "<title>load smoke</title>",
                                 "open (",
                                 "100 iterations/s",
                                 "2026-12-18T10:00:00Z",
                                 "late starts",
                                 "60 (the worst 1.400 s late)",
                                 "<th>p99.99</th>",
                                 "<th>max</th>",
                                 ">response<",
                                 ">service<",
                                 ">iteration<",
                                 ">case 1<",
                                 ">case 2<",
                                 "2 (1 transport, 1 fault)",
                                 "Connection refused",
                                 "soapenv:Server: the query failed",
                                 "FAILED</td><td>p99&lt;2ms</td>",
                                 "held</td><td>errors&lt;5</td>",
                                 "1 of 2 thresholds FAILED"}) {
            QVERIFY2(html.find(part) != std::string::npos, part);
        }
    }

    // An hour and a week of a 10-case suite: the page stays under 1 MB and about the same
    // size, the timeline's curves at most mostTimelinePoints long, and a short stall in the
    // week still shows in its merged seconds.
    void sizeIsBounded_data() {
        QTest::addColumn<double>("seconds");
        QTest::newRow("an hour") << 3600.0;
        QTest::newRow("a week") << 7 * 86400.0;
    }
    void sizeIsBounded() {
        QFETCH(double, seconds);
        const LoadResult result = runOf(seconds, 10, seconds / 2);
        const std::string html = loadHtmlReport(result, verdictsOf(result));
        QVERIFY2(html.size() < 1'000'000, qPrintable(QString::number(html.size())));
        const std::string hourHtml = loadHtmlReport(runOf(3600, 10, 1800), verdictsOf(result));
        QVERIFY(html.size() < hourHtml.size() * 3 / 2);
        const Chart timeline = readChart(latencyTimelineSvg(result));
        QVERIFY2(timeline.error.isEmpty(), qPrintable(timeline.error));
        for (const char* curve : {"p50", "p99", "completed", "target"}) {
            const auto runs = timeline.curves.value(curve);
            QVERIFY2(!runs.isEmpty(), curve);
            for (const auto& points : runs) QVERIFY(points.size() <= 600);
        }
        QVERIFY(timeline.marks.value("late") >= 1);
        QVERIFY(timeline.marks.value("late") <= 2);
        QVERIFY(timeline.texts.contains("10000"));  // the stall's p99 of 1.5 s kept as the max
    }

    // A run with nothing in it and a merged run (no percentiles per second) still give valid
    // charts that say what is missing.
    void emptyAndMergedRuns() {
        LoadResult empty;
        empty.suite = "nothing";
        for (const std::string& svg : {latencyTimelineSvg(empty), percentilePlotSvg(empty)}) {
            const Chart chart = readChart(svg);
            QVERIFY2(chart.error.isEmpty(), qPrintable(chart.error));
        }
        QVERIFY(holdsText(readChart(latencyTimelineSvg(empty)), "no second of the run"));
        QVERIFY(holdsText(readChart(percentilePlotSvg(empty)), "no iteration completed"));
        QVERIFY(loadHtmlReport(empty, {}).find("No threshold was given.") != std::string::npos);

        const LoadResult merged = mergeResults({runOf(60), runOf(60)});
        const Chart chart = readChart(latencyTimelineSvg(merged));
        QVERIFY2(chart.error.isEmpty(), qPrintable(chart.error));
        QVERIFY(holdsText(chart, "percentiles per second are not kept for merged runs"));
        QVERIFY(!chart.curves.contains("p99"));
        QVERIFY(!holdsText(chart, "p99 response time"));
        QCOMPARE(chart.curves.value("completed").value(0).size(), 60);
        const Chart percentiles = readChart(percentilePlotSvg(merged));
        QVERIFY(holdsText(percentiles, "40000 iterations"));
        const std::string html = loadHtmlReport(merged, {});
        QVERIFY(html.find("<tr><th>runs merged</th><td>2</td></tr>") != std::string::npos);
    }
};

QTEST_MAIN(LoadHtmlTest)
#include "load_html_test.moc"
