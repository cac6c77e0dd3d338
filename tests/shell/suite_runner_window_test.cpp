// Tools > Run Suites... against the mock in this process: a run shown case by case, the
// failures alone, a case's messages, rows and masked exchange, the failed cases run again
// (with the case they take a variable from), Cancel, and the JUnit report saved.
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include "dataquery/registrations.h"
#include "in_process_mock.h"
#include "shell/runner/load_panel.h"
#include "shell/runner/suite_runner_window.h"
#include "wsse/registration.h"

using shell::SuiteRunnerWindow;
using shelltest::InProcessMock;

namespace {

// The cases form a chain: `first page` reads keys 1 to 5 and saves the last, 5, as `last`, and
// `next page` goes on from there. It gets 6 to 10 but expects 99 in fifth place, so it fails on
// each run, and the tests below count on that one failure. `customers` uses no variable.
const char* const suiteText = R"(name: demo
cases:
  - name: first page
    call: first
    args: {query: KTRVItemBrowser, max: 5}
    expect: {keys: [1, 2, 3, 4, 5]}
    save: {last: last-key}
  - name: next page
    call: next
    args: {query: KTRVItemBrowser, max: 5, ref: "${last}"}
    expect: {keys: [6, 7, 8, 9, 99]}
  - name: customers
    call: first
    args: {query: KTRVCustomerBrowser, max: 3}
    expect: {rows: 3}
)";

}  // namespace

// The tests share one folder and one mock, while each opens a window of its own through runner().
// The files they write have different names, so no test reads or overwrites what another left
// behind.
class SuiteRunnerWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    // Null until initTestCase has done its registrations. runner() dereferences it, so no window
    // can be made before that.
    std::unique_ptr<InProcessMock> mock_;

    // Returns the full path, ready for openSuites. The file is closed when `file` goes out of
    // scope, so the text is on disk before the caller passes the path on. An existing file of that
    // name is replaced.
    QString write(const QString& name, const QByteArray& text) {
        const QString path = folder_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }

    std::unique_ptr<SuiteRunnerWindow> runner() {
        shell::ProgramSettings settings;
        settings.service = {mock_->endpoint(), InProcessMock::user, InProcessMock::password,
                            "KTRVItemBrowser"};
        // The lambda owns a copy of the settings, because the window may ask for them long after
        // this function's local variable is gone.
        auto window = std::make_unique<SuiteRunnerWindow>([settings] { return settings; });
        window->show();
        return window;
    }

    // Takes a member pointer so that runAll and rerunFailed go through the same checks. It has to
    // return void, since QVERIFY leaves the function with a plain return when it fails.
    static void runAndWait(SuiteRunnerWindow& window, void (SuiteRunnerWindow::*start)()) {
        // The spy is connected before the start, so a run that ends quickly can't emit its signal
        // unseen.
        QSignalSpy finished(&window, &SuiteRunnerWindow::runFinished);
        (window.*start)();
        // The run has to count as running as soon as the start method returns, before the event
        // loop has turned once.
        QVERIFY(window.running());
        QVERIFY(finished.wait(20000));
        QVERIFY(!window.running());
    }

    // Reads through the model attached to the view, so it gives the rows as shown: with the
    // failures filter on, the passed cases are absent. The tests use column 0 for the outcome and
    // column 2 for the case's name.
    static QStringList column(SuiteRunnerWindow& window, int column) {
        const auto* view = window.findChild<QTableView*>(QStringLiteral("suiteCasesView"));
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            texts << view->model()->index(row, column).data().toString();
        }
        return texts;
    }

private Q_SLOTS:
    void initTestCase() {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        QVERIFY(folder_.isValid());
        mock_ = std::make_unique<InProcessMock>();
    }

    void aRunShowsEachCaseAndItsDetails() {
        auto window = runner();
        // An empty optional means the suite was opened; otherwise it holds the text of the
        // problem.
        QCOMPARE(window->openSuites({write(QStringLiteral("demo.yaml"), suiteText)}),
                 std::optional<QString>());
        runAndWait(*window, &SuiteRunnerWindow::runAll);
        // The PASS in third place also shows that a failed case doesn't end the run.
        QCOMPARE(column(*window, 0), (QStringList{QStringLiteral("PASS"), QStringLiteral("FAIL"),
                                                  QStringLiteral("PASS")}));
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("runSummary"))
                    ->text()
                    .startsWith(QStringLiteral("3 cases: 2 passed, 1 failed")));

        window->findChild<QCheckBox*>(QStringLiteral("failuresOnly"))->setChecked(true);
        QCOMPARE(column(*window, 2), QStringList{QStringLiteral("next page")});
        auto* view = window->findChild<QTableView*>(QStringLiteral("suiteCasesView"));
        // With the filter on, row 0 is the failed case and not `first page`. Making it current is
        // what fills the messages, rows and raw exchange read below, so this has to come first.
        view->setCurrentIndex(view->model()->index(0, 0));
        const QString messages =
            window->findChild<QPlainTextEdit*>(QStringLiteral("caseMessages"))->toPlainText();
        QVERIFY2(messages.contains(
                     QStringLiteral("keys: expected [6, 7, 8, 9, 99], got [6, 7, 8, 9, 10]")),
                 qPrintable(messages));
        auto* rows = window->findChild<QTableWidget*>(QStringLiteral("caseRows"));
        // The five rows received are shown although the expectation on them failed, beginning with
        // key 6, the one after the saved 5.
        QCOMPARE(rows->rowCount(), 5);
        QCOMPARE(rows->item(0, 0)->text(), QStringLiteral("6"));
        const QString raw =
            window->findChild<QPlainTextEdit*>(QStringLiteral("caseRaw"))->toPlainText();
        QVERIFY(raw.contains(QStringLiteral("<NS2:next")));
        // Both checks are needed: the password would also be absent from an exchange that carried
        // no credentials at all, and the asterisks show that one was there and was masked.
        QVERIFY(raw.contains(QStringLiteral("********")));
        QVERIFY(!raw.contains(QString::fromLatin1(InProcessMock::password)));

        // Again, only the failed case and the case it takes its variable from.
        runAndWait(*window, &SuiteRunnerWindow::rerunFailed);
        // The filter is still on from above. `first page` passes again, so it would stay hidden
        // and the list would show one row instead of two.
        window->findChild<QCheckBox*>(QStringLiteral("failuresOnly"))->setChecked(false);
        QCOMPARE(column(*window, 2),
                 (QStringList{QStringLiteral("first page"), QStringLiteral("next page")}));

        const QString report = folder_.filePath(QStringLiteral("report.xml"));
        QCOMPARE(window->saveJunit(report), std::optional<QString>());
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray xml = file.readAll();
        // The report covers the latest run only: two tests from the rerun, not the three of the
        // first run.
        QVERIFY(xml.contains(
            "<testsuite name=\"demo\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\""));
        QVERIFY(!xml.contains(InProcessMock::password));
    }

    void aBrokenSuiteIsToldWithItsPlace() {
        auto window = runner();
        const auto problem = window->openSuites(
            {write(QStringLiteral("broken.yaml"), "cases:\n  - name: x\n    cal: first\n")});
        // The expected place counts from 1: `cal` is on the third line after four blanks, hence
        // 3:5.
        QVERIFY(problem);
        QVERIFY2(problem->contains(QStringLiteral("broken.yaml:3:5: unknown key 'cal'")),
                 qPrintable(*problem));
    }

    void cancelEndsTheRunWithinASecond() {
        QByteArray csv = "query,max\n";
        // One header line and 20000 data lines, each a call of its own, make a run long enough to
        // be interrupted. The suite names the CSV without a folder, and both files are written to
        // the same one.
        for (int i = 0; i < 20000; ++i) csv += "KTRVItemBrowser,1\n";
        write(QStringLiteral("many.csv"), csv);
        auto window = runner();
        QCOMPARE(window->openSuites(
                     {write(QStringLiteral("many.yaml"),
                            "cases:\n  - name: many\n    call: first\n    each-file: many.csv\n")}),
                 std::optional<QString>());
        QSignalSpy finished(window.get(), &SuiteRunnerWindow::runFinished);
        // Started directly and not through runAndWait, which would block until the run had ended
        // and leave nothing to cancel.
        window->runAll();
        auto* view = window->findChild<QTableView*>(QStringLiteral("suiteCasesView"));
        // Waits for a first result, so that the cancel meets a run already under way.
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() > 0, 10000);
        QElapsedTimer timer;
        timer.start();
        window->cancel();
        // The 5000 ms only bound the wait; the real demand is the 1000 ms checked next, measured
        // from just before cancel().
        QVERIFY(finished.wait(5000));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // Fewer rows than data lines proves the run was cut short and did not simply finish.
        QVERIFY(view->model()->rowCount() < 20000);
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("runSummary"))
                    ->text()
                    .startsWith(QStringLiteral("Cancelled after")));
    }

    // The Load tab: the suite open run as load with its thresholds, the progress shown each
    // second, the report and the charts saved in every form offered.
    void loadRunsTheSuiteAndSavesItsReports() {
        auto window = runner();
        QCOMPARE(window->openSuites({write(QStringLiteral("load.yaml"), suiteText)}),
                 std::optional<QString>());
        shell::LoadPanel* panel = window->loadPanel();
        // 20 iterations a second for 2 seconds make the 40 that the checks below expect.
        panel->findChild<QLineEdit*>(QStringLiteral("loadRate"))->setText(QStringLiteral("20"));
        panel->findChild<QLineEdit*>(QStringLiteral("loadDuration"))->setText(QStringLiteral("2s"));
        panel->findChild<QSpinBox*>(QStringLiteral("loadConnections"))->setValue(2);
        panel->findChild<QLineEdit*>(QStringLiteral("loadThresholds"))
            ->setText(QStringLiteral("p99<10s; customers:errors<1"));
        // The spy watches the window, not the panel: a load run reports its end through the same
        // runFinished signal as a run of cases, and window->running() covers it too.
        QSignalSpy finished(window.get(), &SuiteRunnerWindow::runFinished);
        panel->start();
        QVERIFY(window->running());
        auto* status = panel->findChild<QLabel*>(QStringLiteral("loadStatus"));
        // This must succeed while the load is still running, because finished.wait() below counts
        // only a signal emitted after it is called.
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("target 20.0/s")), 5000);
        QVERIFY(finished.wait(20000));
        QVERIFY(!window->running());
        // The second case's expectation fails: every iteration ends there, an error of its kind.
        QVERIFY(panel->result().has_value());
        QCOMPARE(panel->result()->iterations.errorCount(), std::int64_t{40});
        const QString report =
            panel->findChild<QPlainTextEdit*>(QStringLiteral("loadReport"))->toPlainText();
        QVERIFY2(report.contains(QStringLiteral("next page: 40 expectation (the first: keys:")),
                 qPrintable(report));
        // An iteration that fails is counted as an error and not as an iteration, which is why all
        // 40 appear on one side and 0 on the other.
        QVERIFY2(status->text().startsWith(QStringLiteral("Finished: 0 iterations, 40 errors; a "
                                                          "threshold FAILED")),
                 qPrintable(status->text()));
        // The ending of the file name decides the form. These three are accepted, while `.txt`
        // below returns a problem text.
        for (const char* name : {"load.html", "load.json", "load.hgrm"}) {
            const QString path = folder_.filePath(QString::fromLatin1(name));
            QCOMPARE(panel->saveReport(path), std::optional<QString>());
            QVERIFY(QFileInfo(path).size() > 100);
        }
        QVERIFY(panel->saveReport(folder_.filePath(QStringLiteral("load.txt"))).has_value());
        for (const char* name : {"chart.svg", "chart.png"}) {
            const QString path = folder_.filePath(QString::fromLatin1(name));
            QCOMPARE(panel->saveChart(path), std::optional<QString>());
            QVERIFY(QFileInfo(path).size() > 100);
        }
        // Loading the image back tests more than its size on disk: a QImage that could not be read
        // has width 0 and fails here.
        QVERIFY(QImage(folder_.filePath(QStringLiteral("chart.png"))).width() >= 800);
    }

    // Stop ends a long run at once and keeps what it measured.
    void loadStopKeepsTheReport() {
        auto window = runner();
        QCOMPARE(window->openSuites({write(QStringLiteral("stop.yaml"), suiteText)}),
                 std::optional<QString>());
        shell::LoadPanel* panel = window->loadPanel();
        panel->findChild<QLineEdit*>(QStringLiteral("loadRate"))->setText(QStringLiteral("20"));
        // Ten minutes is far beyond the waits below, so only stop() can end this run in time.
        panel->findChild<QLineEdit*>(QStringLiteral("loadDuration"))
            ->setText(QStringLiteral("10m"));
        QSignalSpy finished(window.get(), &SuiteRunnerWindow::runFinished);
        panel->start();
        // At 20 a second, about 30 iterations are due in 1.5 seconds; the check for at least 20
        // leaves room for a slow machine. qWait keeps the event loop turning meanwhile.
        QTest::qWait(1500);
        QElapsedTimer timer;
        timer.start();
        panel->stop();
        QVERIFY(finished.wait(5000));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(panel->result().has_value());
        QCOMPARE(QString::fromStdString(panel->result()->stopReason),
                 QStringLiteral("interrupted"));
        // attempts() includes the iterations that failed, and with this suite every one fails at
        // `next page`.
        QVERIFY(panel->result()->iterations.attempts() >= 20);
        QVERIFY(panel->findChild<QLabel*>(QStringLiteral("loadStatus"))
                    ->text()
                    .startsWith(QStringLiteral("Stopped: ")));
        QCOMPARE(panel->saveReport(folder_.filePath(QStringLiteral("stopped.json"))),
                 std::optional<QString>());
    }

    // What the user wrote is told back before anything runs.
    void loadMistakesAreTold() {
        auto window = runner();
        QCOMPARE(window->openSuites({write(QStringLiteral("mistake.yaml"), suiteText)}),
                 std::optional<QString>());
        shell::LoadPanel* panel = window->loadPanel();
        panel->findChild<QLineEdit*>(QStringLiteral("loadRate"))->setText(QStringLiteral("fast"));
        panel->start();
        // A mistake is found inside start() itself, so there is no signal to wait for: the panel
        // is idle and the status text is set once the call returns.
        QVERIFY(!panel->running());
        QVERIFY2(panel->findChild<QLabel*>(QStringLiteral("loadStatus"))
                     ->text()
                     .contains(QStringLiteral("the rate 'fast' is neither")),
                 qPrintable(panel->findChild<QLabel*>(QStringLiteral("loadStatus"))->text()));
        // The rate is put right first, so that the threshold, a bare 5 without a unit, is the only
        // mistake left to report.
        panel->findChild<QLineEdit*>(QStringLiteral("loadRate"))->setText(QStringLiteral("5"));
        panel->findChild<QLineEdit*>(QStringLiteral("loadThresholds"))
            ->setText(QStringLiteral("p99<5"));
        panel->start();
        QVERIFY(!panel->running());
        QVERIFY(panel->findChild<QLabel*>(QStringLiteral("loadStatus"))
                    ->text()
                    .contains(QStringLiteral("needs a time with its unit")));
    }
};

// Widgets need a QApplication, which this macro creates because the file includes QtTest with the
// widgets in use.
QTEST_MAIN(SuiteRunnerWindowTest)
#include "suite_runner_window_test.moc"
