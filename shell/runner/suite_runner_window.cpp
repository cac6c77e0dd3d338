/*
 * Runs the open suites on a worker thread and shows their cases, details and totals, with load
 * runs in a second tab. start copies the settings and suites into the worker; Listener and the
 * worker's last step post reports and totals back as queued calls, so widgets and the model are
 * touched only on the window's thread. The worker shares just the atomic cancelled_ with the
 * window, which cancel sets. worker_ stays joinable until finished or closeEvent joins it, and
 * running relies on that to refuse a second run. Reports hold indexes into suites_, so opening
 * other suites is refused during a run and empties the model.
 */
#include "shell/runner/suite_runner_window.h"

#include <set>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dataquery/result_status.h"
#include "shell/app/report_file.h"
#include "shell/desktop/profile_bar.h"
#include "shell/runner/load_panel.h"
#include "shell/runner/suite_run_model.h"
#include "shell/suite/console_report.h"
#include "shell/suite/junit_report.h"
#include "shell/suite/suite_file.h"

namespace shell {

namespace {

// The Rows tab shows a page up to this many rows.
constexpr int shownRows = 5000;

// Shows the result's rows, or leaves the table empty when there are none; start passes null just
// to empty it. The counts are set to 0 because QTableWidget::clear keeps the table's dimensions.
void fillRows(QTableWidget* table, const soap::Remotable* result) {
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(0);
    const auto status = dataquery::statusOf(result);
    if (!status || status->rows == nullptr) return;
    QStringList header{QObject::tr("primaryKey")};
    std::vector<const dataquery::DataQueryResultRow*> rows;
    for (const auto& row : status->rows->rows) {
        if (!row) continue;
        // The first row that is not null names the columns for the whole table. A null column gets
        // an empty heading, so the headings after it keep their places.
        if (rows.empty()) {
            for (const auto& column : row->columns) {
                header << (column ? QString::fromStdString(column->columnAlias) : QString());
            }
        }
        rows.push_back(row.get());
        // Null rows were skipped above and do not count towards the limit.
        if (static_cast<int>(rows.size()) == shownRows) break;
    }
    if (rows.empty()) return;
    table->setColumnCount(static_cast<int>(header.size()));
    table->setHorizontalHeaderLabels(header);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto* row = rows[static_cast<std::size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(QString::number(row->primaryKey)));
        int c = 1;
        for (const auto& column : row->columns) {
            // With three columns in the first row the table has four, primaryKey included. A later
            // row with five columns shows its first three, and a shorter row leaves blank cells.
            if (c >= table->columnCount()) break;
            if (column) {
                table->setItem(r, c,
                               new QTableWidgetItem(QString::fromStdString(column->columnValue)));
            }
            // Counts null columns too, so the values after one stay under their own headings.
            ++c;
        }
    }
}

// The failed cases, with every case they wait for a variable from.
std::set<std::pair<std::size_t, std::size_t>> withSavers(
    const std::vector<suite::Suite>& suites, std::set<std::pair<std::size_t, std::size_t>> chosen) {
    // Works through a list of cases whose variables are still to be traced, starting with the
    // chosen ones. The indexes must be valid for these suites. A saver found is traced in its
    // turn, so chains of savers are followed to their start.
    std::vector<std::pair<std::size_t, std::size_t>> pending(chosen.begin(), chosen.end());
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back destroys the element.
        const auto [s, c] = pending.back();
        pending.pop_back();
        for (const std::string& name : suites[s].cases[c].uses) {
            // Looks backwards within the same suite for the nearest earlier case that saves the
            // name. If case 5 uses a variable that cases 1 and 3 save, 4 is passed over, 3 is
            // taken and the break leaves 1 out. For case 0 the loop does not run, and a name
            // nobody saved earlier adds nothing.
            for (std::size_t earlier = c; earlier-- > 0;) {
                const auto& saves = suites[s].cases[earlier].saves;
                const bool saves_it = std::any_of(saves.begin(), saves.end(),
                                                  [&](const auto& v) { return v.name == name; });
                if (!saves_it) continue;
                // Only a case newly inserted is queued, so two cases that share a saver do not
                // trace it twice.
                if (chosen.insert({s, earlier}).second) pending.emplace_back(s, earlier);
                break;
            }
        }
    }
    return chosen;
}

}  // namespace

// Hands each event of the run, from the runner's threads, to the window's thread.
class SuiteRunnerWindow::Listener : public suite::RunListener {
public:
    explicit Listener(SuiteRunnerWindow* window) : window_(window) {}

    void caseStarted(const std::string&, const std::string& name) override {
        // The name is copied into the closure, since the reference may be gone when the queued
        // call runs. The window is the call's context, so Qt drops the call if the window is
        // destroyed first.
        QMetaObject::invokeMethod(
            window_,
            [window = window_, name = QString::fromStdString(name)] {
                window->statusBar()->showMessage(tr("Running: %1").arg(name));
            },
            Qt::QueuedConnection);
    }
    void caseEnded(const suite::CaseReport& report) override {
        // The closure holds its own copy of the report. add must run on the window's thread
        // because it signals the proxy and the view directly.
        QMetaObject::invokeMethod(
            window_, [window = window_, report] { window->model_->add(report); },
            Qt::QueuedConnection);
    }

private:
    SuiteRunnerWindow* window_;
};

SuiteRunnerWindow::SuiteRunnerWindow(std::function<ProgramSettings()> currentSettings,
                                     QWidget* parent)
    : QMainWindow(parent), currentSettings_(std::move(currentSettings)) {
    setObjectName(QStringLiteral("suiteRunner"));
    // Uses the member because the parameter has been moved from. start sets the title again, as
    // the settings may have changed by then.
    setWindowTitle(ProfileBar::titled(tr("Run Suites"), currentSettings_()));
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    // The suites open, shared by both modes, above them.
    auto* suiteRow = new QHBoxLayout;
    outer->addLayout(suiteRow);
    modes_ = new QTabWidget(central);
    modes_->setObjectName(QStringLiteral("runnerModes"));
    auto* checks = new QWidget(modes_);
    auto* layout = new QVBoxLayout(checks);
    modes_->addTab(checks, tr("C&hecks"));
    loadPanel_ = new LoadPanel(currentSettings_, modes_);
    modes_->addTab(loadPanel_, tr("&Load"));
    outer->addWidget(modes_, 1);

    auto* controls = new QHBoxLayout;
    // Makes a button of the Checks tab and appends it to the controls row, so the order of the
    // calls is the order on screen. Open Suites is made separately because it belongs to the row
    // shared by both modes.
    const auto button = [&](const QString& text, const char* name, const QString& tip) {
        auto* made = new QPushButton(text, checks);
        made->setObjectName(QString::fromLatin1(name));
        made->setToolTip(tip);
        controls->addWidget(made);
        return made;
    };
    openButton_ = new QPushButton(tr("&Open Suites..."), central);
    openButton_->setObjectName(QStringLiteral("openSuitesButton"));
    openButton_->setToolTip(tr("Choose the suite files to run"));
    suiteRow->addWidget(openButton_);
    runButton_ = button(tr("&Run"), "runButton", tr("Run every case of the suites"));
    rerunButton_ =
        button(tr("Re-run &Failed"), "rerunFailedButton",
               tr("Run again the cases that did not pass (and those they take variables from)"));
    cancelButton_ = button(tr("&Cancel"), "cancelRunButton", tr("Stop the run"));
    saveButton_ = button(tr("Save &JUnit Report..."), "saveJunitButton",
                         tr("Save the last run as a JUnit XML report"));
    controls->addSpacing(12);
    auto* jobsLabel = new QLabel(tr("At a &time:"), checks);
    jobs_ = new QSpinBox(checks);
    jobs_->setObjectName(QStringLiteral("jobsBox"));
    jobs_->setRange(1, 16);
    jobs_->setToolTip(tr("How many independent cases run at the same time"));
    jobsLabel->setBuddy(jobs_);
    controls->addWidget(jobsLabel);
    controls->addWidget(jobs_);
    failuresOnly_ = new QCheckBox(tr("Failures onl&y"), checks);
    failuresOnly_->setObjectName(QStringLiteral("failuresOnly"));
    controls->addWidget(failuresOnly_);
    controls->addStretch(1);
    layout->addLayout(controls);

    files_ = new QLabel(tr("No suite open"), central);
    files_->setObjectName(QStringLiteral("suiteFiles"));
    files_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    suiteRow->addWidget(files_, 1);
    summary_ = new QLabel(checks);
    summary_->setObjectName(QStringLiteral("runSummary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);

    model_ = new SuiteRunModel(this);
    filter_ = new FailuresFilter(this);
    // The view sees the filter, not the model, so its row numbers must be mapped back before they
    // are used on the model, as showCase does.
    filter_->setSourceModel(model_);
    view_ = new QTableView(checks);
    view_->setObjectName(QStringLiteral("suiteCasesView"));
    view_->setAccessibleName(tr("Cases of the run"));
    // Must come before the header's sections are set up, since they exist only once there is a
    // model, and before the selection model is connected, since setModel replaces it.
    view_->setModel(filter_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    // Rows as high as a line of text, so a run of many cases shows many at once.
    const int lineHeight = view_->fontMetrics().height() + 6;
    view_->verticalHeader()->setDefaultSectionSize(lineHeight);
    view_->horizontalHeader()->setSectionResizeMode(SuiteRunModel::messageColumn,
                                                    QHeaderView::Stretch);
    view_->horizontalHeader()->resizeSection(SuiteRunModel::nameColumn, 260);

    details_ = new QTabWidget(checks);
    details_->setObjectName(QStringLiteral("caseDetails"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    messages_ = new QPlainTextEdit(details_);
    messages_->setObjectName(QStringLiteral("caseMessages"));
    messages_->setReadOnly(true);
    rows_ = new QTableWidget(details_);
    rows_->setObjectName(QStringLiteral("caseRows"));
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->verticalHeader()->hide();
    rows_->verticalHeader()->setDefaultSectionSize(lineHeight);
    raw_ = new QPlainTextEdit(details_);
    raw_->setObjectName(QStringLiteral("caseRaw"));
    raw_->setReadOnly(true);
    raw_->setFont(fixed);
    raw_->setLineWrapMode(QPlainTextEdit::NoWrap);
    details_->addTab(messages_, tr("&Messages"));
    details_->addTab(rows_, tr("Ro&ws"));
    details_->addTab(raw_, tr("R&aw"));

    auto* splitter = new QSplitter(Qt::Vertical, checks);
    splitter->addWidget(view_);
    splitter->addWidget(details_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    connect(openButton_, &QPushButton::clicked, this, &SuiteRunnerWindow::chooseSuites);
    connect(runButton_, &QPushButton::clicked, this, &SuiteRunnerWindow::runAll);
    connect(rerunButton_, &QPushButton::clicked, this, &SuiteRunnerWindow::rerunFailed);
    connect(cancelButton_, &QPushButton::clicked, this, &SuiteRunnerWindow::cancel);
    connect(saveButton_, &QPushButton::clicked, this, &SuiteRunnerWindow::saveJunitFromDialog);
    connect(failuresOnly_, &QCheckBox::toggled, filter_, &FailuresFilter::setFailuresOnly);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SuiteRunnerWindow::showCase);
    // clear resets the model without inserting rows, so code that clears it calls updateControls
    // itself.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &SuiteRunnerWindow::updateControls);
    connect(loadPanel_, &LoadPanel::runFinished, this, &SuiteRunnerWindow::updateControls);
    // Passes the end of a load run on as the window's own signal. It is connected after
    // updateControls, so the controls are refreshed before listeners hear of it.
    connect(loadPanel_, &LoadPanel::runFinished, this, &SuiteRunnerWindow::runFinished);
    resize(1040, 720);
    updateControls();
}

bool SuiteRunnerWindow::running() const {
    // A thread whose function has returned is still joinable, so a checks run counts as running
    // until it has been joined, not just until its last case ends.
    return worker_.joinable() || loadPanel_->running();
}

SuiteRunnerWindow::~SuiteRunnerWindow() {
    // The worker uses this window and cancelled_, so it must end before the members go. Destroying
    // a joinable std::thread would also terminate the program.
    cancelled_ = true;
    if (worker_.joinable()) worker_.join();
}

std::optional<QString> SuiteRunnerWindow::openSuites(const QStringList& files) {
    if (running()) return tr("A run is under way");
    // Loads into a local list first, so a SuiteError in the third of three files leaves suites_
    // and the table as they were.
    std::vector<suite::Suite> suites;
    try {
        for (const QString& file : files) suites.push_back(suite::loadSuite(file.toStdString()));
    } catch (const suite::SuiteError& error) {
        const QString problem = QString::fromStdString(error.what());
        summary_->setText(problem);
        return problem;
    }
    suites_ = std::move(suites);
    // Load mode gets the first suite only; an empty list of files gives it none.
    loadPanel_->setSuite(suites_.empty() ? std::nullopt : std::optional(suites_.front()));
    QStringList names;
    for (const QString& file : files) names << QFileInfo(file).fileName();
    files_->setText(tr("Suites: %1").arg(names.join(QStringLiteral(", "))));
    files_->setToolTip(files.join(QLatin1Char('\n')));
    // The old reports index into the suites just replaced, and rerunFailed would look up the wrong
    // cases with them.
    model_->clear();
    summary_->clear();
    updateControls();
    return std::nullopt;
}

void SuiteRunnerWindow::chooseSuites() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Open Suites"), {}, tr("Suites (*.yaml *.yml);;All files (*)"));
    if (!files.isEmpty()) openSuites(files);
}

void SuiteRunnerWindow::runAll() {
    start({});
}

void SuiteRunnerWindow::rerunFailed() {
    std::set<std::pair<std::size_t, std::size_t>> failed;
    for (const suite::CaseReport& report : model_->reports()) {
        // Errors and skipped cases are run again as well as failures. The indexes are gathered
        // here because start empties the model.
        if (report.verdict != suite::Verdict::passed)
            failed.insert({report.suiteIndex, report.caseIndex});
    }
    if (failed.empty()) return;
    const auto chosen = withSavers(suites_, std::move(failed));
    suite::RunOptions options;
    // The closure keeps its own copy of the set, as it is used on the worker thread after this
    // function has returned.
    options.only = [chosen](std::size_t s, std::size_t c) { return chosen.count({s, c}) > 0; };
    start(std::move(options));
}

void SuiteRunnerWindow::start(suite::RunOptions options) {
    // running covers load runs too, so checks do not start while one goes on.
    if (running() || suites_.empty()) return;
    model_->clear();
    messages_->clear();
    raw_->clear();
    fillRows(rows_, nullptr);
    // Still true after a cancelled run; it must be reset before the thread starts or the new run
    // would see it.
    cancelled_ = false;
    options.jobs = jobs_->value();
    options.keepDetails = true;
    const ProgramSettings settings = currentSettings_();
    setWindowTitle(ProfileBar::titled(tr("Run Suites"), settings));
    summary_->setText(tr("Running..."));
    // The worker has its own suites and settings, so it needs no lock. Its closing call is queued
    // after the reports posted before runSuites returned, so finished finds them already in the
    // model.
    worker_ = std::thread([this, settings, options = std::move(options), suites = suites_] {
        Listener listener(this);
        const suite::RunTotals totals =
            suite::runSuites(suites, settings, options, listener, &cancelled_);
        QMetaObject::invokeMethod(
            this, [this, totals] { finished(totals); }, Qt::QueuedConnection);
    });
    // Comes after worker_ is assigned, so that running is true and the controls switch to their
    // busy state.
    updateControls();
}

void SuiteRunnerWindow::cancel() {
    loadPanel_->stop();
    // With no checks run there is nothing more to cancel, and the summary keeps its text.
    // Otherwise this only asks: the run is over when finished is called.
    if (!worker_.joinable()) return;
    cancelled_ = true;
    summary_->setText(tr("Cancelling..."));
}

void SuiteRunnerWindow::finished(const suite::RunTotals& totals) {
    // Posting this call was the thread's last act, so the join is short. It must come before
    // updateControls and runFinished, which would otherwise still see a run under way. After
    // closeEvent has joined, it is skipped.
    if (worker_.joinable()) worker_.join();
    runSeconds_ = totals.seconds;
    QString text = QString::fromStdString(suite::summaryLine(totals));
    if (cancelled_) text = tr("Cancelled after %1").arg(text);
    summary_->setText(text);
    statusBar()->clearMessage();
    updateControls();
    Q_EMIT runFinished();
}

void SuiteRunnerWindow::showCase(const QModelIndex& index) {
    // With no current row the index is invalid, report gives null and the details stay as they
    // are. The pointer is used only within this call, before the model can change.
    const suite::CaseReport* report = model_->report(filter_->mapToSource(index).row());
    if (report == nullptr) return;
    QString text =
        QStringLiteral("%1 / %2\n")
            .arg(QString::fromStdString(report->suite), QString::fromStdString(report->name));
    for (const std::string& failure : report->failures) {
        text += QString::fromStdString(failure) + QLatin1Char('\n');
    }
    if (report->verdict == suite::Verdict::passed) text += tr("Every expectation was met.\n");
    messages_->setPlainText(text);
    fillRows(rows_, report->result.get());
    raw_->setPlainText(QString::fromStdString(report->exchange));
}

// Works out each control's state afresh from the run, the suites and the reports, so it can be
// called after any change to them.
void SuiteRunnerWindow::updateControls() {
    const bool busy = running();
    bool anyFailed = false;
    for (const suite::CaseReport& report : model_->reports()) {
        anyFailed = anyFailed || report.verdict != suite::Verdict::passed;
    }
    openButton_->setEnabled(!busy);
    runButton_->setEnabled(!busy && !suites_.empty());
    rerunButton_->setEnabled(!busy && anyFailed);
    cancelButton_->setEnabled(busy);
    saveButton_->setEnabled(!busy && model_->rowCount() > 0);
    jobs_->setEnabled(!busy);
    // One run at a time: the Load tab waits while the checks run.
    loadPanel_->setEnabled(!worker_.joinable());
}

std::optional<QString> SuiteRunnerWindow::saveJunit(const QString& path) const {
    // Any standard exception from building or writing the report becomes the returned reason.
    try {
        suite::JunitReport report(suites_);
        suite::RunTotals totals;
        for (const suite::CaseReport& each : model_->reports()) {
            // Works on a copy, so the details of the selected case can still be shown after
            // saving.
            suite::CaseReport kept = each;
            kept.result.reset();
            // A report file carries the exchange only of the cases that did not pass.
            if (kept.verdict == suite::Verdict::passed) kept.exchange.clear();
            report.add(kept);
            totals.add(kept);
        }
        // Set after the loop so the run's own time, kept by finished, replaces whatever the added
        // cases summed to.
        totals.seconds = runSeconds_;
        ReportFile file(path.toStdString());
        report.write(totals, [&](std::string_view text) { file.write(text); });
        // An exception while writing skips the commit.
        file.commit();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

void SuiteRunnerWindow::saveJunitFromDialog() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save JUnit Report"), QStringLiteral("report.xml"),
                                     tr("JUnit XML (*.xml);;All files (*)"));
    if (path.isEmpty()) return;
    const auto problem = saveJunit(path);
    statusBar()->showMessage(problem ? *problem : tr("Saved %1").arg(path));
}

void SuiteRunnerWindow::closeEvent(QCloseEvent* event) {
    // Asks the run to stop, then blocks the window's thread until it has. This cannot deadlock on
    // the worker's calls to the window because they are queued and wait for no answer.
    cancel();
    if (worker_.joinable()) worker_.join();
    loadPanel_->stop();
    QMainWindow::closeEvent(event);
}

}  // namespace shell
