// The cases of a run as the suite runner's table shows them, one row per case (and data
// row) in the order they ended: status, suite, case, time and what it said. The status is a
// word as well as a colour.
#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include "shell/suite/case_report.h"
#include "shell/suite/suite_runner.h"

namespace shell {

class SuiteRunModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { statusColumn, suiteColumn, nameColumn, timeColumn, messageColumn, columns };

    using QAbstractTableModel::QAbstractTableModel;

    void clear();
    void add(suite::CaseReport report);
    const suite::CaseReport* report(int row) const;
    const std::vector<suite::CaseReport>& reports() const { return reports_; }
    suite::RunTotals totals() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<suite::CaseReport> reports_;
};

// The table's rows, all or only those that did not pass.
class FailuresFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFailuresOnly(bool only);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool failuresOnly_ = false;
};

}  // namespace shell
