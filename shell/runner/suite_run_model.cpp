/*
 * Keeps case reports in the order they are added and shows them as a table, with a proxy that can
 * hide the rows that passed. A view asks data for each cell; data finds the row's report and picks
 * text, colour or alignment by role and column. add and clear change reports_ between the begin
 * and end calls Qt requires, so views and the proxy keep their row numbers in step. The same
 * reports are read directly through report and totals, without going through cell text.
 */
#include "shell/runner/suite_run_model.h"

#include <QBrush>
#include <QColor>

#include "shell/app/report_file.h"
#include "shell/app/report_text.h"

namespace shell {

using suite::CaseReport;
using suite::Verdict;

namespace {

// Only a pass looks at the slow flag; a slow case that failed reads plain FAIL. A verdict outside
// the four listed gives empty text.
QString statusText(const CaseReport& report) {
    switch (report.verdict) {
        case Verdict::passed:
            return report.slow ? QObject::tr("PASS (slow)") : QObject::tr("PASS");
        case Verdict::failed:
            return QObject::tr("FAIL");
        case Verdict::error:
            return QObject::tr("ERROR");
        case Verdict::skipped:
            return QObject::tr("SKIP");
    }
    return {};
}

QColor statusColour(const CaseReport& report) {
    switch (report.verdict) {
        case Verdict::passed:
            return report.slow ? QColor(0xb3, 0x6b, 0x00) : QColor(0x1b, 0x7f, 0x2a);
        case Verdict::failed:
            return {0xc6, 0x28, 0x28};
        case Verdict::error:
            return {0x8e, 0x24, 0xaa};
        case Verdict::skipped:
            return {0x61, 0x61, 0x61};
    }
    return {};
}

}  // namespace

void SuiteRunModel::clear() {
    beginResetModel();
    reports_.clear();
    endResetModel();
}

void SuiteRunModel::add(CaseReport report) {
    // The size before the push is the new row's number: with two reports held, the third becomes
    // row 2. beginInsertRows must be told before the vector grows.
    const int row = static_cast<int>(reports_.size());
    beginInsertRows({}, row, row);
    reports_.push_back(std::move(report));
    endInsertRows();
}

// The pointer points into reports_, so it holds only until the next add or clear. An invalid
// QModelIndex has row -1 and gives null here, which data relies on.
const CaseReport* SuiteRunModel::report(int row) const {
    if (row < 0 || row >= static_cast<int>(reports_.size())) return nullptr;
    return &reports_[static_cast<std::size_t>(row)];
}

suite::RunTotals SuiteRunModel::totals() const {
    suite::RunTotals totals;
    for (const CaseReport& report : reports_) {
        totals.add(report);
        // Sums the cases' own times, so cases that ran at the same time each count in full.
        totals.seconds += report.seconds;
    }
    return totals;
}

int SuiteRunModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(reports_.size());
}

int SuiteRunModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant SuiteRunModel::data(const QModelIndex& index, int role) const {
    const CaseReport* shown = report(index.row());
    if (shown == nullptr) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case statusColumn:
                return statusText(*shown);
            case suiteColumn:
                return QString::fromStdString(oneLine(shown->suite));
            case nameColumn:
                return QString::fromStdString(oneLine(shown->name));
            case timeColumn:
                return QStringLiteral("%1 s").arg(
                    QString::fromStdString(secondsText(shown->seconds)));
            case messageColumn:
                return QString::fromStdString(oneLine(suite::reportMessage(*shown)));
            default:
                return {};
        }
    }
    if (role == Qt::ForegroundRole && index.column() == statusColumn) {
        return QBrush(statusColour(*shown));
    }
    if (role == Qt::TextAlignmentRole && index.column() == timeColumn) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant SuiteRunModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case statusColumn:
            return tr("Status");
        case suiteColumn:
            return tr("Suite");
        case nameColumn:
            return tr("Case");
        case timeColumn:
            return tr("Time");
        case messageColumn:
            return tr("Message");
        default:
            return {};
    }
}

void FailuresFilter::setFailuresOnly(bool only) {
    // Set before invalidateFilter, which makes the proxy ask filterAcceptsRow again.
    failuresOnly_ = only;
    invalidateFilter();
}

bool FailuresFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!failuresOnly_) return true;
    // The cast is unchecked: the source model must be a SuiteRunModel.
    const auto* model = static_cast<const SuiteRunModel*>(sourceModel());
    const CaseReport* report = model->report(sourceRow);
    // Errors and skipped cases stay visible along with failures; a slow pass is hidden.
    return report != nullptr && report->verdict != Verdict::passed;
}

}  // namespace shell
