/*
 * Pairs the rows of two results by primary key so that they can be shown side by side. alignRows
 * indexes the right rows, walks the left ones in their order to pair and mark them, then appends
 * the right rows nobody claimed. columnUnion afterwards collects the column headings from those
 * lines. The lines point into the results they were made from, so both results must outlive them.
 */
#include "shell/compare/aligned_rows.h"

#include <algorithm>
#include <unordered_map>

namespace shell {

namespace {

// The row's cell of that column (absent when it has none).
CellValue cellOf(const dataquery::DataQueryResultRow& row, const std::string& alias,
                 const CompareOptions& options) {
    // The first column whose key matches answers for the row. The default value returned at the
    // end is the absent kind, which differs from both a nil value and an empty text.
    const std::string key = options.columnKey(alias);
    for (const auto& column : row.columns) {
        if (column && options.columnKey(column->columnAlias) == key) {
            return CellValue::of(column->columnValue, column->columnValueNil);
        }
    }
    return {};
}

std::set<std::string> changedColumns(const dataquery::DataQueryResultRow& left,
                                     const dataquery::DataQueryResultRow& right,
                                     const CompareOptions& options) {
    std::set<std::string> changed;
    // Both rows are walked, as a column that only the right row has would be missed from the left.
    // Aliases are recorded as each side spells them: with letter case ignored, "ID" holding 1
    // against "id" holding 2 puts both spellings in the set.
    for (const auto* side : {&left, &right}) {
        const auto* other = side == &left ? &right : &left;
        for (const auto& column : side->columns) {
            if (!column || options.ignores(column->columnAlias)) continue;
            if (cellOf(*other, column->columnAlias, options) !=
                CellValue::of(column->columnValue, column->columnValueNil)) {
                changed.insert(column->columnAlias);
            }
        }
    }
    return changed;
}

}  // namespace

std::vector<AlignedLine> alignRows(const dataquery::DataQueryResult* left,
                                   const dataquery::DataQueryResult* right,
                                   const CompareOptions& options) {
    std::unordered_map<std::int32_t, const dataquery::DataQueryResultRow*> rightByKey;
    if (right != nullptr) {
        for (const auto& row : right->rows) {
            // try_emplace keeps the first row of a repeated key; the later ones stay unmatched and
            // end up as only right.
            if (row) rightByKey.try_emplace(row->primaryKey, row.get());
        }
    }
    std::vector<AlignedLine> lines;
    std::set<const dataquery::DataQueryResultRow*> matched;
    if (left != nullptr) {
        for (const auto& row : left->rows) {
            if (!row) continue;
            AlignedLine line{row.get(), nullptr, LineMark::onlyLeft, {}};
            const auto other = rightByKey.find(row->primaryKey);
            // A right row is paired once. With key 5 twice on the left and once on the right, the
            // first left row gets the pair and the second is marked only left.
            if (other != rightByKey.end() && !matched.contains(other->second)) {
                line.right = other->second;
                matched.insert(other->second);
                line.changedColumns = changedColumns(*row, *other->second, options);
                line.mark = line.changedColumns.empty() ? LineMark::same : LineMark::changed;
            }
            lines.push_back(std::move(line));
        }
    }
    if (right != nullptr) {
        for (const auto& row : right->rows) {
            if (row && !matched.contains(row.get())) {
                lines.push_back({nullptr, row.get(), LineMark::onlyRight, {}});
            }
        }
    }
    return lines;
}

// Keeps the order of first appearance, hence the linear search in a vector. Aliases are compared
// exactly, whatever the compare options say, so "ID" and "id" give two columns.
std::vector<std::string> columnUnion(const std::vector<AlignedLine>& lines) {
    std::vector<std::string> columns;
    const auto add = [&](const dataquery::DataQueryResultRow* row) {
        if (row == nullptr) return;
        for (const auto& column : row->columns) {
            if (column &&
                std::find(columns.begin(), columns.end(), column->columnAlias) == columns.end()) {
                columns.push_back(column->columnAlias);
            }
        }
    };
    for (const AlignedLine& line : lines) add(line.left);
    for (const AlignedLine& line : lines) add(line.right);
    return columns;
}

}  // namespace shell
