// dataquery-client load against the mock in the test's process: an open schedule that keeps
// a stall in its response times, thresholds and exit codes, mistakes that send nothing,
// progress and reports, Ctrl+C, runs merged, and no secret in anything it writes.
#include <httplib.h>
#include <signal.h>
#include <QtTest>

#include <fstream>

#include <nlohmann/json.hpp>

#include "client_process.h"
#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "wsse/registration.h"

using shelltest::InProcessMock;

namespace {

// environment() removes these from what the client inherits, so settings in the developer's shell
// cannot alter a run. Without the display variables, the load command also has to work where no
// display is available.
const char* const settingsVariables[] = {
    "DATAQUERY_ENDPOINT",  "DATAQUERY_USER",          "DATAQUERY_PASSWORD",
    "DATAQUERY_BROWSER",   "DATAQUERY_PASSWORD_TYPE", "DATAQUERY_NONCE",
    "DATAQUERY_TIMESTAMP", "DATAQUERY_PROFILE",       "DISPLAY",
    "WAYLAND_DISPLAY",     "QT_QPA_PLATFORM"};

// One iteration runs both cases in order: the first saves the last key of its page and the second
// sends it as ref, so it depends on the first. The raw string leaves ${last} for the client to
// fill in.
const char* const firstPageSuite = R"(name: paging
cases:
  - name: first page
    call: first
    args: {query: KTRVItemBrowser, max: 10}
    expect: {successful: true, rows: 10}
    save: {last: last-key}
  - name: next page
    call: next
    args: {query: KTRVItemBrowser, max: 10, ref: "${last}"}
    expect: {rows: 10}
)";

// Requests the mock has had, from its counters.
std::int64_t requestsTo(const InProcessMock& mock) {
    // Returns -1 when the counters cannot be fetched, so a test that expects 0 requests fails
    // instead of passing because the mock was out of reach.
    const QUrl url(QString::fromStdString(mock.endpoint()));
    httplib::Client client(url.host().toStdString(), url.port());
    const auto answer = client.Get("/metrics");
    if (!answer) return -1;
    std::int64_t total = 0;
    // In the Prometheus text format a sample line is a name, optional labels and a value, so the
    // number follows the last space. The samples of all label sets are added up. Lines of help or
    // type information start with '#' and do not match the prefix.
    std::istringstream lines(answer->body);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("dataquery_mock_requests_total")) {
            total += std::stoll(line.substr(line.rfind(' ') + 1));
        }
    }
    return total;
}

}  // namespace

// Most tests start their own mock and run the built client as a separate process against it. The
// mock has to outlive that process. The temporary folder is shared, so each report needs a file
// name that no other test relies on.
class LoadCommandTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    QString path(const QString& name) const { return folder_.filePath(name); }
    // The unnamed stream is closed at the end of its statement, so the whole text is in the file
    // before the path is returned.
    QString write(const QString& name, const std::string& text) const {
        std::ofstream(path(name).toStdString()) << text;
        return path(name);
    }
    // A file that cannot be opened gives an empty string, on which readJson() throws, since empty
    // text is not valid JSON.
    static std::string readText(const QString& file) {
        std::ifstream in(file.toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static nlohmann::json readJson(const QString& file) {
        return nlohmann::json::parse(readText(file));
    }
    // Starts from the environment of this process, takes out the settings and puts back only the
    // password and a configuration folder inside the temporary one. The password reaches the
    // client this way and not as an argument.
    QProcessEnvironment environment(const std::string& password = InProcessMock::password) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : settingsVariables) environment.remove(QString(name));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("DATAQUERY_PASSWORD", QString::fromStdString(password));
        return environment;
    }
    // Puts the subcommand in front and the mock's endpoint at the end, so callers pass only the
    // arguments that matter to them. Tests that need the process while it runs, or another
    // endpoint, start the client themselves.
    shelltest::ClientRun load(const InProcessMock& mock, QStringList arguments) const {
        arguments.prepend(QStringLiteral("load"));
        arguments << "--endpoint" << QString::fromStdString(mock.endpoint());
        return shelltest::runClient(arguments, environment());
    }

private Q_SLOTS:
    void initTestCase() {
        // These registrations serve this process, in which the mock runs. The client is a separate
        // process and is not affected by them.
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(folder_.isValid());
        write("paging.yaml", firstPageSuite);
        // The client runs where the suites are; they are named as a user names them.
        QDir::setCurrent(folder_.path());
    }

    // The service stops answering for 2 s in the middle of the run. On a schedule, the
    // iterations due meanwhile wait and their response times show it, while the time the
    // service took for what was sent stays low for all but the few calls it held. A closed
    // loop sends nothing while it waits, and hides the stall from its percentiles.
    void aStallShowsInResponseTimesOnASchedule() {
        const auto run = [&](const QStringList& model, const QString& report) {
            // Each run gets a new mock, because the fault fires only once and its two seconds have
            // to count from the start of that run.
            const InProcessMock mock(
                InProcessMock::Faults{{"{match: {after: 2s, times: 1}, pause: 2s}"}});
            return load(mock, model + QStringList{"paging.yaml", "--duration", "8s",
                                                  "--connections", "3", "--json", report});
        };
        // 400 iterations, of which at most the 3 under way when the stall began are held.
        const auto open = run({"--rate", "50", "--html", path("open.html")}, path("open.json"));
        // 50 a second for 8 seconds make the 400 iterations. A pause of 2 seconds holds up about
        // 100 of them.
        QCOMPARE(open.exitCode, 0);
        const std::string page = readText(path("open.html"));
        QVERIFY(page.rfind("<!DOCTYPE html>", 0) == 0);
        QCOMPARE(QString::fromStdString(page).count("<svg"), 2);
        const nlohmann::json scheduled = readJson(path("open.json"));
        const auto& iterations = scheduled["iterations"];
        // p99 is the 396th of the 400 sorted times. Iterations due in the first half second of the
        // stall, about 25, wait at least 1.5 s, far more than the 5 needed to lift that rank.
        QVERIFY2(iterations["responseTimeUs"]["p99"].get<std::int64_t>() >= 1500000,
                 iterations.dump().c_str());
        // At most 3 of 400 calls are held, 0.75%, so the 396th service time is still that of a
        // normal call. More connections or a shorter run could put held calls at that rank and
        // break this check.
        QVERIFY2(iterations["serviceTimeUs"]["p99"].get<std::int64_t>() < 500000,
                 iterations.dump().c_str());
        // About 100 iterations fall due during the pause, so more than 50 late starts leaves a
        // wide margin for timing.
        QVERIFY(iterations["lateStarts"].get<std::int64_t>() > 50);
        QVERIFY(iterations["worstLatenessUs"].get<std::int64_t>() >= 1500000);

        const auto closed = run({"--rate", "max"}, path("closed.json"));
        QCOMPARE(closed.exitCode, 0);
        const nlohmann::json loop = readJson(path("closed.json"));
        QCOMPARE(loop["model"], "closed");
        // Only the 3 iterations under way when it stalled wait: however few iterations a slow
        // build completes, 9 in 10 of them show nothing of the stall.
        QVERIFY2(loop["iterations"]["responseTimeUs"]["p90"].get<std::int64_t>() < 500000,
                 loop["iterations"].dump().c_str());
        // Without a schedule no iteration has a time at which it was due, so none can be late.
        QCOMPARE(loop["iterations"]["lateStarts"].get<std::int64_t>(), 0);
    }

    void thresholdsDecideTheExitCode_data() {
        // The outcomes do not depend on the speed of the machine: no HTTP call takes less than a
        // microsecond, and a schedule of 20 a second cannot reach 200% of itself. "rate>50%" asks
        // for more than 10 a second.
        QTest::addColumn<QStringList>("thresholds");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("failed");
        QTest::newRow("all held") << QStringList{"p99<10s", "errors<1%", "rate>50%",
                                                 "first page:max<10s"}
                                  << 0 << 0;
        QTest::newRow("a latency") << QStringList{"p99<10s", "p50<1us"} << 1 << 1;
        // The text before the colon limits the threshold to the calls of that case.
        QTest::newRow("a case's") << QStringList{"next page:p99.9<1us"} << 1 << 1;
        QTest::newRow("the rate") << QStringList{"rate>200%"} << 1 << 1;
    }
    void thresholdsDecideTheExitCode() {
        QFETCH(QStringList, thresholds);
        QFETCH(int, exitCode);
        QFETCH(int, failed);
        const InProcessMock mock(InProcessMock::Faults{});
        QStringList arguments{"paging.yaml",         "--rate", "20", "--duration", "1s", "--junit",
                              path("thresholds.xml")};
        // The option is repeated for each threshold, and the client has to judge all of them, not
        // just the last.
        for (const QString& threshold : thresholds) arguments << "--threshold" << threshold;
        const auto run = load(mock, arguments);
        QCOMPARE(run.exitCode, exitCode);
        const std::string junit = readText(path("thresholds.xml"));
        // The JUnit file has one test for each threshold, not for each case or iteration, so its
        // totals follow directly from the row.
        QVERIFY2(
            junit.find("tests=\"" + std::to_string(thresholds.size()) + "\"") != std::string::npos,
            junit.c_str());
        QVERIFY2(junit.find("failures=\"" + std::to_string(failed) + "\"") != std::string::npos,
                 junit.c_str());
        // The padding is part of the search, so the words are matched as the status column of the
        // threshold list and not somewhere in a sentence.
        QVERIFY(run.out.contains(failed > 0 ? "  FAILED  " : "  held    "));
    }

    void mistakesSendNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no duration")
            << QStringList{"paging.yaml", "--rate", "10"} << "--rate needs --duration D";
        QTest::newRow("no rate") << QStringList{"paging.yaml", "--duration", "1s"}
                                 << "load needs --rate N";
        QTest::newRow("a rate that is none")
            << QStringList{"paging.yaml", "--rate", "fast", "--duration", "1s"}
            << "--rate 'fast' is neither";
        QTest::newRow("both schedules")
            << QStringList{"paging.yaml", "--rate", "10", "--stages", "1s:10"}
            << "--rate and --stages exclude each other";
        // Stages are separated by commas, so "1s:10,5" is a good first stage followed by "5",
        // which lacks the colon.
        QTest::newRow("a stage") << QStringList{"paging.yaml", "--stages", "1s:10,5"}
                                 << "--stages: stage 2 '5' is not DURATION:RATE";
        QTest::newRow("a threshold")
            << QStringList{"paging.yaml", "--rate",      "10",   "--duration",
                           "1s",          "--threshold", "p99<5"}
            << "needs a time with its unit";
        QTest::newRow("a threshold's case")
            << QStringList{"paging.yaml", "--rate",           "10", "--duration", "1s",
                           "--threshold", "last page:p99<5ms"}
            << "names no case of the run: 'last page'";
        // With the rate at max there is no target, so a percentage has nothing to refer to.
        QTest::newRow("a rate threshold without a target")
            << QStringList{"paging.yaml", "--rate",      "max",     "--duration",
                           "1s",          "--threshold", "rate>90%"}
            << "compares with the target rate";
        QTest::newRow("a filter") << QStringList{"paging.yaml", "--rate",   "10",     "--duration",
                                                 "1s",          "--filter", "nothing"}
                                  << "no case's name holds 'nothing'";
        QTest::newRow("a suite") << QStringList{"broken.yaml", "--rate", "10", "--duration", "1s"}
                                 << "broken.yaml:2:8: illegal map value";
        QTest::newRow("two suites")
            << QStringList{"paging.yaml", "paging.yaml", "--rate", "10", "--duration", "1s"}
            << "load runs one suite file";
        // No test writes a.json, so the expected message has to come from checking the options and
        // not from reading the report.
        QTest::newRow("a run's option to merge") << QStringList{"merge", "a.json", "--rate", "5"}
                                                 << "--rate does not apply to load merge";
    }
    void mistakesSendNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        write("broken.yaml", "name: broken\n  cases: [\n");
        const InProcessMock mock(InProcessMock::Faults{});
        const auto run = load(mock, arguments);
        // Exit code 2 means the command was wrong, while a run that went ahead and did not pass
        // ends with 1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.err.contains("Run 'dataquery-client load --help'"));
        QCOMPARE(requestsTo(mock), std::int64_t{0});
    }

    // A line a second with --progress (standard error is no terminal here), the summary on
    // standard output, the distribution in the form HdrHistogram tools read.
    void progressAndReports() {
        const InProcessMock mock(InProcessMock::Faults{});
        // 20 a second for 2.5 seconds make exactly 50 iterations, the number expected in both the
        // summary and the distribution file.
        const auto run = load(mock, {path("paging.yaml"), "--rate", "20", "--duration", "2500ms",
                                     "--progress", "--hgrm", path("run.hgrm")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.count("target 20.0/s") >= 2, qPrintable(run.err));
        // The duration of 2500 ms may be shown as 2 or 3 whole seconds, and either is accepted.
        QVERIFY2(run.err.contains("    1/2 s") || run.err.contains("    1/3 s"),
                 qPrintable(run.err));
        // No --connections is passed, so the 32 in the summary is the client's default.
        for (const char* part : {"load paging: open model, ", "target 20.0/s, 32 connections",
                                 "iterations: 50 completed, 0 errors", "first page", "next page",
                                 "Response time counts from when the call was due"}) {
            QVERIFY2(run.out.contains(part), qPrintable(part + ("\n" + run.out)));
        }
        const std::string hgrm = readText(path("run.hgrm"));
        QVERIFY2(hgrm.find("Value     Percentile TotalCount 1/(1-Percentile)") != std::string::npos,
                 hgrm.c_str());
        // The spaces are part of the fixed-width layout of that line, so a change of the field's
        // width fails here.
        QVERIFY2(hgrm.find("Total count    =           50]") != std::string::npos, hgrm.c_str());
    }

    // Each second of the timeline counts the iterations that ended in it, not the run so far:
    // the seconds add up to the run, each near the rate, each with its own percentiles.
    void eachSecondOfTheTimelineHoldsItsOwn() {
        const InProcessMock mock(InProcessMock::Faults{});
        const auto run = load(mock, {path("paging.yaml"), "--rate", "20", "--duration", "3s",
                                     "--json", path("seconds.json")});
        QCOMPARE(run.exitCode, 0);
        const nlohmann::json report = readJson(path("seconds.json"));
        const auto completed = report["iterations"]["completed"].get<std::int64_t>();
        // The count is exact because a schedule starts 20 × 3 iterations however quickly they are
        // answered.
        QCOMPARE(completed, std::int64_t{60});
        std::int64_t sum = 0;
        for (const auto& point : report["timeline"]) {
            const auto inSecond = point["completed"].get<std::int64_t>();
            sum += inSecond;
            // Iterations started just before the end may finish after the third second. They count
            // towards the sum, but such a partial second says nothing about the rate.
            if (point["second"].get<double>() > 3.0) continue;  // the last answers' part
            // The margin is 5 either side of 20. A running total would already show about 40 in
            // the second second and fail.
            QVERIFY2(inSecond >= 15 && inSecond <= 25,
                     qPrintable(QString::fromStdString(report["timeline"].dump())));
            QCOMPARE(point["errors"].get<std::int64_t>(), std::int64_t{0});
            QVERIFY(point["p99Us"].get<std::int64_t>() > 0);
        }
        QCOMPARE(sum, completed);
    }

    // Ctrl+C ends the run at once; what it measured so far is printed and written.
    void interruptWritesThePartialReport() {
        const InProcessMock mock(InProcessMock::Faults{});
        // The signal needs the process id while the client is still running, so this test cannot
        // use load(), which returns only after the client has ended.
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(
            QStringLiteral(DQ_CLIENT_PATH),
            {"load", path("paging.yaml"), "--rate", "20", "--duration", "60s", "--json",
             path("partial.json"), "--endpoint", QString::fromStdString(mock.endpoint())});
        QVERIFY(process.waitForStarted());
        // About 30 iterations fall due in this time. The check at the end asks for 20, which
        // leaves room for the client to start up.
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        // The timer starts after the signal, so it measures only how long the client takes to
        // stop, with most of the 60 seconds still to go.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(timer.elapsed() < 3000);
        // By default SIGINT kills a process, which Qt reports as a crash. A normal exit shows that
        // the client caught the signal and finished its report.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.contains("(ended early: interrupted)"), qPrintable(out));
        const nlohmann::json report = readJson(path("partial.json"));
        QCOMPARE(report["interrupted"], true);
        QVERIFY(report["iterations"]["completed"].get<std::int64_t>() >= 20);
    }

    // A broken release stops early: the first second that fails a threshold ends the run.
    void abortOnFailStopsEarly() {
        const InProcessMock mock(InProcessMock::Faults{});
        QElapsedTimer timer;
        timer.start();
        // The median can never be below a microsecond, so this threshold fails at the first
        // judgement, while the rate threshold is one that holds.
        const auto run =
            load(mock, {"paging.yaml", "--rate", "20", "--duration", "60s", "--threshold",
                        "rate>50%", "--threshold", "p50<1us", "--abort-on-fail"});
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("(ended early: a threshold failed (--abort-on-fail))"),
                 qPrintable(run.out));
        // The rate has to be judged over the time actually run. Against the 1200 iterations
        // planned for the full minute, a run cut short after a second or so would show only a few
        // percent.
        QVERIFY2(run.out.contains("  held    rate>50%"), qPrintable(run.out));
    }

    // Two runs side by side, each at half the rate, merge into one at the whole rate: the
    // counts add exactly, and so do the rates.
    void runsMerge() {
        const InProcessMock mock(InProcessMock::Faults{});
        QProcess halves[2];
        // Both clients are started before either is waited for, so that they load the mock at the
        // same time.
        for (int i = 0; i < 2; ++i) {
            halves[i].setProcessEnvironment(environment());
            halves[i].start(QStringLiteral(DQ_CLIENT_PATH),
                            {"load", path("paging.yaml"), "--rate", "15", "--duration", "2s",
                             "--json", path(QString("half%1.json").arg(i)), "--endpoint",
                             QString::fromStdString(mock.endpoint())});
        }
        for (QProcess& half : halves) {
            QVERIFY(half.waitForFinished(30000));
            QCOMPARE(half.exitCode(), 0);
        }
        // Merging works from the two report files alone, so no endpoint is passed. The threshold
        // is judged against the combined target: 95% of 30 a second is 28.5.
        const auto merged = shelltest::runClient(
            {"load", "merge", path("half0.json"), path("half1.json"), "--json", path("merged.json"),
             "--threshold", "rate>95%", "--html", path("merged.html")},
            environment());
        QCOMPARE(merged.exitCode, 0);
        const std::string page = readText(path("merged.html"));
        QVERIFY(page.find("<svg") != std::string::npos);
        QVERIFY(page.find("percentiles per second are not kept for merged runs") !=
                std::string::npos);
        const nlohmann::json left = readJson(path("half0.json"));
        const nlohmann::json right = readJson(path("half1.json"));
        const nlohmann::json whole = readJson(path("merged.json"));
        QCOMPARE(whole["iterations"]["completed"].get<std::int64_t>(),
                 left["iterations"]["completed"].get<std::int64_t>() +
                     right["iterations"]["completed"].get<std::int64_t>());
        // The targets add up, 15 + 15. The achieved rate is measured, so it gets a margin of 3
        // either way.
        QCOMPARE(whole["targetRate"].get<double>(), 30.0);
        QVERIFY(std::abs(whole["achievedRate"].get<double>() - 30.0) < 3);
        QCOMPARE(whole["runs"], 2);
        QVERIFY(merged.out.contains("2 runs merged"));
    }

    // Errors name the service as it was called, and the password inside the URL never
    // shows: not in the summary, the JSON, the JUnit file or the distribution.
    // Without thresholds a run whose iterations erred has not passed.
    void errorsWithoutThresholdsDoNotPass() {
        // The fault hits the second case only. Each iteration runs both cases, so all 10 started
        // in the second end in an error although their first page succeeded.
        const InProcessMock mock(
            InProcessMock::Faults{{"{match: {operation: next}, status: {code: 503}}"}});
        const auto run = load(mock, {"paging.yaml", "--rate", "10", "--duration", "1s"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("10 iterations ended in an error"), qPrintable(run.err));
    }

    void noSecretInAnyReport() {
        // The same string is the password in the URL and the one in the environment, so a single
        // search covers both ways it could reach the output.
        const std::string canary = "Canary-Load-Secret-91x";
        // Nothing is expected to listen on port 1, so each call fails to connect and the client
        // has to report errors about this very endpoint.
        const QString endpoint =
            QString::fromStdString("http://user:" + canary + "@127.0.0.1:1/dead");
        const auto run = shelltest::runClient(
            {"load", path("paging.yaml"), "--rate", "10", "--duration", "1s", "--threshold",
             "errors<1%", "--endpoint", endpoint, "--json", path("secret.json"), "--junit",
             path("secret.xml"), "--hgrm", path("secret.hgrm")},
            environment(canary));
        // The error threshold cannot hold when all calls fail, so the run ends with 1 and still
        // writes its reports.
        QCOMPARE(run.exitCode, 1);
        // This shows that a transport error was really printed, so the search below covers text in
        // which the endpoint could have appeared.
        QVERIFY2(run.out.contains("transport (the first: "), qPrintable(run.out));
        for (const std::string& text :
             {run.out.toStdString(), run.err.toStdString(), readText(path("secret.json")),
              readText(path("secret.xml")), readText(path("secret.hgrm"))}) {
            QVERIFY2(text.find(canary) == std::string::npos, text.c_str());
        }
    }
};

// QTEST_MAIN provides the application object whose events qWait() processes while it waits.
QTEST_MAIN(LoadCommandTest)
#include "load_command_test.moc"
