// Sorting and filtering of the result table: numbers by value, texts case-insensitively,
// numbers before texts and empty cells first; the filter finds a text in any column.
#pragma once

#include <vector>

#include <QSortFilterProxyModel>

namespace shell {

class ResultSortFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ResultSortFilter(QObject* parent = nullptr);

    // The source rows of the rows shown (all of them, or those of `picked`), in the
    // order the table shows them.
    std::vector<int> sourceRows() const;
    std::vector<int> sourceRows(const QModelIndexList& picked) const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace shell
