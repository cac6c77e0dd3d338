// Sorting and filtering of the result table: numbers by value, texts case-insensitively,
// numbers before texts and empty cells first; the filter finds a text in any column.
#pragma once

#include <QSortFilterProxyModel>

namespace shell {

class ResultSortFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ResultSortFilter(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace shell
