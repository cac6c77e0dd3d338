// The suite runner's Load mode: the open suite run as load (a rate and a duration, or
// stages; connections; thresholds), with the latency over time and the percentile plot drawn
// live, a line of progress each second, Stop that ends the run and keeps its report, the
// report saved as HTML, JSON or an HdrHistogram distribution and the chart as PNG or SVG.
// The run goes on off the GUI thread.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <QWidget>

#include "shell/app/settings.h"
#include "shell/load/load_report.h"
#include "shell/suite/suite_model.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace shell {

class SvgChartView;

class LoadPanel : public QWidget {
    Q_OBJECT
public:
    explicit LoadPanel(std::function<ProgramSettings()> currentSettings, QWidget* parent = nullptr);
    ~LoadPanel() override;

    // The suite a run makes load of; none: nothing to run.
    void setSuite(std::optional<suite::Suite> suite);
    bool running() const { return worker_.joinable(); }
    // The last run's result (the run so far while one goes on).
    const std::optional<load::LoadResult>& result() const { return result_; }
    // Writes the last run's report by the file's suffix: .html, .json or .hgrm; the reason
    // when it could not.
    std::optional<QString> saveReport(const QString& path) const;
    // Writes the chart shown (latency over time, or the percentiles) as .svg or .png.
    std::optional<QString> saveChart(const QString& path) const;

public Q_SLOTS:
    void start();
    void stop();

Q_SIGNALS:
    void runFinished();

private:
    void progress(const load::LoadResult& sofar, const load::TimelinePoint& last);
    void finished(std::optional<load::LoadResult> result, const QString& problem);
    void showResult(const load::LoadResult& result);
    void updateControls();
    void saveReportFromDialog();
    void saveChartFromDialog();

    std::function<ProgramSettings()> currentSettings_;
    std::optional<suite::Suite> suite_;
    std::optional<load::LoadResult> result_;
    std::vector<load::Threshold> thresholds_;
    double length_ = 0;
    std::thread worker_;
    std::atomic<bool> stopped_{false};

    QLineEdit* rate_;
    QLineEdit* duration_;
    QLineEdit* stages_;
    QSpinBox* connections_;
    QLineEdit* thresholdsEdit_;
    QPushButton* startButton_;
    QPushButton* stopButton_;
    QPushButton* saveReportButton_;
    QPushButton* saveChartButton_;
    QLabel* status_;
    QTabWidget* charts_;
    SvgChartView* timeline_;
    SvgChartView* percentiles_;
    QPlainTextEdit* report_;
};

}  // namespace shell
