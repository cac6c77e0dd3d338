// The rows of a DataQueryResult as a table: the primary key, then one column per
// columnAlias. Cells are read from the decoded records when the view asks for them;
// only the column layout is kept beside them, so a page of 400,000 values costs the
// table a few bytes a row, not a copy of every string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>

#include "dataquery/records.h"

namespace shell {

class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // For sorting: a number (qlonglong or double) when the whole text is one, else the text.
    static constexpr int sortRole = Qt::UserRole + 1;
    // The whole text, which the display role shortens; what the filter searches.
    static constexpr int fullTextRole = Qt::UserRole + 2;
    // Display texts longer than this are cut (a cell is no place for a megabyte).
    static constexpr qsizetype displayLimit = 1000;

    explicit ResultTableModel(QObject* parent = nullptr);

    // Shows the result's rows; null shows none.
    void setResult(std::shared_ptr<const dataquery::DataQueryResult> result);
    const std::shared_ptr<const dataquery::DataQueryResult>& result() const { return result_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "primaryKey", then the aliases; the second column of one alias within a row is
    // "alias (2)", and so on.
    std::string columnName(int column) const;
    // A cell's text: the primary key's digits (written into `scratch`) or the value as
    // the record holds it; empty when the row has no such column.
    std::string_view cellText(int row, int column, std::string& scratch) const;

private:
    struct Column {
        std::string_view alias;  // refers to the first record that named it
        std::string_view type;
        int occurrence = 1;  // the n-th column of that alias within a row
    };
    // Where a row that does not follow the layout keeps a column: sorted by column.
    struct Placement {
        std::int32_t column;
        std::int32_t position;
    };

    const dataquery::DataQueryRowProperty* cell(int row, int column) const;
    void appendColumn(const dataquery::DataQueryRowProperty& property, int occurrence);

    std::shared_ptr<const dataquery::DataQueryResult> result_;
    std::vector<Column> columns_;
    // Empty while every row lists its columns in the layout's order; else one entry a
    // row: -1 for such a row, or the index of its placements.
    std::vector<std::int32_t> irregular_;
    std::vector<std::vector<Placement>> placements_;
};

}  // namespace shell
