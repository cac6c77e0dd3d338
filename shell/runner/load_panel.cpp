/*
 * The panel that runs a suite as load and shows, judges and saves the outcome. start() reads the
 * fields into options and hands copies of the suite and settings to a worker thread, which runs
 * the load and posts progress() and finally finished() back to the panel's thread, so widgets are
 * touched only there. The two threads share stopped_, which stop() and the destructor set to end
 * the run early. result_ holds the latest partial or final result, and the save methods read it
 * with the thresholds_ taken at the start.
 */
#include "shell/runner/load_panel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/app/json_output.h"
#include "shell/app/report_file.h"
#include "shell/load/histogram_text.h"
#include "shell/load/load_charts.h"
#include "shell/load/load_html.h"
#include "shell/load/load_runner.h"
#include "shell/runner/svg_chart_view.h"

namespace shell {

namespace {

// A blank field counts as not given, which differs from an empty text for scheduleFrom().
std::optional<std::string> given(const QLineEdit* field) {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

// "p99<200ms; errors<0.1%": a case's name may hold spaces, so thresholds are parted by ";".
std::vector<load::Threshold> thresholdsIn(const QString& text) {
    std::vector<load::Threshold> thresholds;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString threshold = part.trimmed();
        // SkipEmptyParts drops only parts of no length; in "p99<200ms; ;" the middle part is a
        // space and has to be dropped after trimming. A part that cannot be parsed throws, and
        // start() shows the message.
        if (!threshold.isEmpty())
            thresholds.push_back(load::parseThreshold(threshold.toStdString()));
    }
    return thresholds;
}

}  // namespace

// Keeps the function rather than a settings value, so each start asks for the settings in force at
// that moment.
LoadPanel::LoadPanel(std::function<ProgramSettings()> currentSettings, QWidget* parent)
    : QWidget(parent), currentSettings_(std::move(currentSettings)) {
    setObjectName(QStringLiteral("loadPanel"));
    auto* layout = new QVBoxLayout(this);

    auto* form = new QHBoxLayout;
    // Fields appear in the order of these calls. The object name lets a field be found from
    // outside, and the buddy makes the caption's Alt key move the focus to it.
    const auto field = [&](const QString& label, const char* name, const QString& placeholder,
                           const QString& tip, int width) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        edit->setToolTip(tip);
        edit->setMaximumWidth(width);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(edit);
        form->addWidget(caption);
        form->addWidget(edit);
        return edit;
    };
    rate_ = field(tr("R&ate:"), "loadRate", tr("10"),
                  tr("Iterations started each second whatever the answers do; max: each "
                     "connection starts the next when the last one answered"),
                  70);
    // Rate and duration are filled in while the stages stay blank, so an untouched form gives 10,
    // 30s and no stages.
    rate_->setText(QStringLiteral("10"));
    duration_ =
        field(tr("&Duration:"), "loadDuration", tr("30s"), tr("How long: 500ms, 30s, 2m, 1h"), 70);
    duration_->setText(QStringLiteral("30s"));
    stages_ = field(tr("Sta&ges:"), "loadStages", tr("e.g. 30s:10,2m:100,30s:0"),
                    tr("Rates ramped linearly, in place of the rate and the duration"), 180);
    auto* connectionsLabel = new QLabel(tr("Co&nnections:"), this);
    connections_ = new QSpinBox(this);
    connections_->setObjectName(QStringLiteral("loadConnections"));
    connections_->setRange(1, 1024);
    connections_->setValue(8);
    connections_->setToolTip(tr("Kept-alive connections, each running one iteration at a time"));
    connectionsLabel->setBuddy(connections_);
    form->addWidget(connectionsLabel);
    form->addWidget(connections_);
    // QWIDGETSIZE_MAX is Qt's "no limit", so this field may grow with the panel while the other
    // text fields stay narrow.
    thresholdsEdit_ = field(tr("T&hresholds:"), "loadThresholds", tr("e.g. p99<200ms; errors<0.1%"),
                            tr("Conditions the run must hold, parted by ';': p99<200ms, "
                               "errors<0.1%, rate>95%, 'first page:p99<50ms'"),
                            QWIDGETSIZE_MAX);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& text, const char* name, const QString& tip) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setToolTip(tip);
        buttons->addWidget(made);
        return made;
    };
    startButton_ = button(tr("&Start Load"), "startLoadButton", tr("Run the suite as load"));
    stopButton_ = button(tr("St&op"), "stopLoadButton", tr("End the run and keep its report"));
    saveReportButton_ = button(tr("Save &Report..."), "saveLoadReportButton",
                               tr("Save the run as HTML, JSON or an HdrHistogram distribution"));
    saveChartButton_ = button(tr("Save &Chart..."), "saveLoadChartButton",
                              tr("Save the chart shown as PNG or SVG"));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    status_ = new QLabel(tr("Open a suite, then start: its cases run again and again, started "
                            "on the schedule whatever the service does."),
                         this);
    status_->setObjectName(QStringLiteral("loadStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    charts_ = new QTabWidget(this);
    charts_->setObjectName(QStringLiteral("loadCharts"));
    timeline_ = new SvgChartView(charts_);
    timeline_->setObjectName(QStringLiteral("latencyTimeline"));
    percentiles_ = new SvgChartView(charts_);
    percentiles_->setObjectName(QStringLiteral("percentilePlot"));
    // The timeline must stay the first tab: saveChart() takes index 0 for it and any other index
    // for the percentiles.
    charts_->addTab(timeline_, tr("Latency over &time"));
    charts_->addTab(percentiles_, tr("&Percentiles"));
    report_ = new QPlainTextEdit(this);
    report_->setObjectName(QStringLiteral("loadReport"));
    report_->setReadOnly(true);
    // Unwrapped lines in a fixed-width font keep the columns of the text report aligned.
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(charts_);
    splitter->addWidget(report_);
    // Extra height is shared 3 to 2: of 100 more pixels, about 60 go to the charts and 40 to the
    // report.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    connect(startButton_, &QPushButton::clicked, this, &LoadPanel::start);
    connect(stopButton_, &QPushButton::clicked, this, &LoadPanel::stop);
    connect(saveReportButton_, &QPushButton::clicked, this, &LoadPanel::saveReportFromDialog);
    connect(saveChartButton_, &QPushButton::clicked, this, &LoadPanel::saveChartFromDialog);
    updateControls();
}

// The flag goes up before the join, so the wait is for the run to notice it and not for the whole
// schedule. The join is required: the worker uses this object, and destroying a joinable
// std::thread terminates the program. Calls still queued for the panel are discarded by Qt along
// with it.
LoadPanel::~LoadPanel() {
    stopped_ = true;
    if (worker_.joinable()) worker_.join();
}

void LoadPanel::setSuite(std::optional<suite::Suite> suite) {
    // A suite given during a run is ignored, not kept for later.
    if (running()) return;
    suite_ = std::move(suite);
    // With no suite the status text stays as it was and updateControls() disables Start. An
    // earlier result can still be saved.
    if (suite_) {
        status_->setText(tr("%1: %2 cases, each iteration runs them in order. Start Load runs "
                            "iterations on the schedule whatever the service does.")
                             .arg(QString::fromStdString(suite_->name))
                             .arg(suite_->cases.size()));
    }
    updateControls();
}

// Checks all input before changing the display, so a mistake in a field leaves the last run's
// charts and report in place and only the status line tells of it.
void LoadPanel::start() {
    if (running() || !suite_) return;
    load::LoadOptions options;
    try {
        const load::ScheduleNames names{tr("the rate").toStdString(),
                                        tr("the duration").toStdString(),
                                        tr("the stages").toStdString()};
        options.schedule =
            load::scheduleFrom(given(rate_), given(duration_), given(stages_), names);
        // Kept for finished() and saveReport(), so editing the field later does not change how
        // this run is judged. If parsing throws, the assignment is not reached and the earlier
        // thresholds stay.
        thresholds_ = thresholdsIn(thresholdsEdit_->text());
    } catch (const std::exception& error) {  // ScheduleError, ThresholdError
        status_->setText(QString::fromStdString(error.what()));
        return;
    }
    if (load::loadCases(*suite_, {}).empty()) {
        status_->setText(tr("The suite has no case."));
        return;
    }
    options.connections = connections_->value();
    // The run reads this member through the pointer; it outlives the worker because the destructor
    // joins first.
    options.interrupted = &stopped_;
    length_ = std::chrono::duration<double>(options.schedule.length()).count();
    // Touches no widget itself. The queued call runs later on the panel's thread, so it carries
    // copies of both arguments instead of references that may be gone by then.
    options.everySecond = [this](const load::LoadResult& sofar, const load::TimelinePoint& last) {
        QMetaObject::invokeMethod(
            this, [this, sofar, last] { progress(sofar, last); }, Qt::QueuedConnection);
        return true;
    };
    // Must be cleared before the thread starts: after an earlier stop() it is still true and would
    // end the new run at once.
    stopped_ = false;
    result_.reset();
    report_->clear();
    timeline_->setSvg({});
    percentiles_->setSvg({});
    status_->setText(tr("Starting..."));
    // The captures are evaluated here, on the panel's thread, so currentSettings_() is not called
    // from the worker and the run has a suite of its own.
    worker_ = std::thread(
        [this, options = std::move(options), suite = *suite_, settings = currentSettings_()] {
            std::optional<load::LoadResult> result;
            QString problem;
            try {
                result = load::runLoad(suite, settings, options);
            } catch (const std::exception& error) {
                problem = QString::fromStdString(error.what());
            }
            QMetaObject::invokeMethod(
                this, [this, result = std::move(result), problem] { finished(result, problem); },
                Qt::QueuedConnection);
        });
    updateControls();
}

// Only asks for the end and returns at once. The controls change when finished() arrives with what
// the run gave.
void LoadPanel::stop() {
    if (!running()) return;
    stopped_ = true;
    status_->setText(tr("Stopping..."));
}

void LoadPanel::progress(const load::LoadResult& sofar, const load::TimelinePoint& last) {
    // Progress calls may still be queued when Stop is pressed; without this check one of them
    // would overwrite "Stopping...".
    if (!running() || stopped_) return;
    status_->setText(QString::fromStdString(load::progressText(sofar, last, length_)));
    showResult(sofar);
}

void LoadPanel::finished(std::optional<load::LoadResult> result, const QString& problem) {
    // Posting this call was the thread's last act, so the join is short. It has to come before the
    // next start(), since assigning to a joinable std::thread terminates the program.
    if (worker_.joinable()) worker_.join();
    if (!result) {
        // result_ is left as the last progress() set it, or empty if none came, and the report
        // pane stays blank.
        status_->setText(problem);
    } else {
        result_ = std::move(result);
        showResult(*result_);
        const auto verdicts = load::judgeThresholds(thresholds_, *result_);
        report_->setPlainText(QString::fromStdString(load::textReport(*result_, verdicts)));
        // True for an empty list as well, which is why the text below mentions thresholds only
        // when there are verdicts.
        const bool held = std::all_of(verdicts.begin(), verdicts.end(),
                                      [](const auto& v) { return v.outcome.held; });
        QString text = result_->stopReason.empty() ? tr("Finished") : tr("Stopped");
        text += tr(": %1 iterations, %2 errors")
                    .arg(result_->iterations.completed)
                    .arg(result_->iterations.errorCount());
        if (!verdicts.empty()) {
            text += held ? tr("; every threshold held") : tr("; a threshold FAILED");
        }
        status_->setText(text + QLatin1Char('.'));
    }
    updateControls();
    // Comes last, so a slot connected to it finds the result, the report and the buttons already
    // settled.
    Q_EMIT runFinished();
}

void LoadPanel::showResult(const load::LoadResult& result) {
    timeline_->setSvg(load::latencyTimelineSvg(result));
    percentiles_->setSvg(load::percentilePlotSvg(result));
    // Keeps the partial result during a run; finished() stores the final one itself.
    if (running()) result_ = result;
}

// Derives every enabled state from running(), suite_ and result_, so it has to be called after a
// change to one of them. Saving needs a result and no run in progress.
void LoadPanel::updateControls() {
    const bool busy = running();
    for (QWidget* field : std::initializer_list<QWidget*>{rate_, duration_, stages_, connections_,
                                                          thresholdsEdit_}) {
        field->setEnabled(!busy);
    }
    startButton_->setEnabled(!busy && suite_.has_value());
    stopButton_->setEnabled(busy);
    saveReportButton_->setEnabled(!busy && result_.has_value());
    saveChartButton_->setEnabled(!busy && result_.has_value());
}

// Returns nothing on success, otherwise the message to show. The suffix picks the format whatever
// its case, so "run.HTML" is saved as HTML, and a name without a suffix is refused before a file
// is opened.
std::optional<QString> LoadPanel::saveReport(const QString& path) const {
    if (!result_) return tr("No run to save");
    const QString suffix = QFileInfo(path).suffix().toLower();
    try {
        const auto verdicts = load::judgeThresholds(thresholds_, *result_);
        std::string text;
        if (suffix == QStringLiteral("html") || suffix == QStringLiteral("htm")) {
            text = load::loadHtmlReport(*result_, verdicts);
        } else if (suffix == QStringLiteral("json")) {
            text = jsonDocument(load::resultToJson(*result_, verdicts));
        } else if (suffix == QStringLiteral("hgrm")) {
            // This format carries only the response times of whole iterations, without the
            // verdicts.
            text = percentileDistribution(result_->iterations.responseTime);
        } else {
            return tr("Save as .html, .json or .hgrm");
        }
        // Opened only once the text is complete, so a failure while building it does not touch the
        // path.
        ReportFile file(path.toStdString());
        file.write(text);
        file.commit();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

std::optional<QString> LoadPanel::saveChart(const QString& path) const {
    // Saves the chart on the visible tab. Its SVG is empty before the first run and again after
    // start() clears it.
    const auto* chart = charts_->currentIndex() == 0 ? timeline_ : percentiles_;
    if (chart->svg().empty()) return tr("No chart to save");
    const QString suffix = QFileInfo(path).suffix().toLower();
    try {
        if (suffix == QStringLiteral("svg")) {
            ReportFile file(path.toStdString());
            file.write(chart->svg());
            file.commit();
            return std::nullopt;
        }
        if (suffix == QStringLiteral("png")) {
            // A failed image save is told by the return value and not by an exception, so it needs
            // its own message.
            if (!chart->image().save(path, "PNG")) return tr("Cannot write %1").arg(path);
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return tr("Save as .png or .svg");
}

void LoadPanel::saveReportFromDialog() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save Load Report"), QStringLiteral("load.html"),
        tr("HTML report (*.html);;JSON with histograms (*.json);;HdrHistogram distribution "
           "(*.hgrm)"));
    // An empty path means the dialog was cancelled; the status line then keeps its text.
    if (path.isEmpty()) return;
    const auto problem = saveReport(path);
    status_->setText(problem ? *problem : tr("Saved %1").arg(path));
}

void LoadPanel::saveChartFromDialog() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save Chart"), QStringLiteral("load.png"),
                                     tr("PNG image (*.png);;SVG drawing (*.svg)"));
    if (path.isEmpty()) return;
    const auto problem = saveChart(path);
    status_->setText(problem ? *problem : tr("Saved %1").arg(path));
}

}  // namespace shell
