/*
 * Presents records, each with its own list of named values, as one table without copying the
 * values. setResult works out the columns in one pass: a row that follows the layout is later read
 * by position, and another kind of row gets a list that maps columns to positions. cell() hides
 * that difference from cellText and data. Column 0 is the primary key and has no entry in
 * columns_, so a table column is one more than its index there. The model shares ownership of the
 * result it reads from.
 */
#include "shell/explorer/result_table_model.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace shell {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A number when the whole text is one; integers stay exact.
QVariant sortValue(std::string_view text) {
    if (text.empty()) return fromUtf8(text);
    const char* end = text.data() + text.size();
    long long whole = 0;
    // The number must use up the whole text: "12" is an integer, "12.5" stops at the point and is
    // tried as a double below, and "12 kg" ends up as a text.
    if (const auto [at, error] = std::from_chars(text.data(), end, whole);
        error == std::errc() && at == end) {
        return QVariant::fromValue<qlonglong>(whole);
    }
    // An integer too large for long long also arrives here and is sorted by its nearest double.
    double real = 0;
    if (const auto [at, error] = std::from_chars(text.data(), end, real);
        error == std::errc() && at == end) {
        return real;
    }
    return fromUtf8(text);
}

}  // namespace

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// A column takes its type from the property that first brings it in; later rows do not change it.
void ResultTableModel::appendColumn(const dataquery::DataQueryRowProperty& property,
                                    int occurrence) {
    columns_.push_back({property.columnAlias, property.columnType, occurrence});
}

void ResultTableModel::setResult(std::shared_ptr<const dataquery::DataQueryResult> result) {
    // The layout and the lookup tables change together between begin and end, so attached views
    // drop their old indexes and do not see a half-built state.
    beginResetModel();
    result_ = std::move(result);
    columns_.clear();
    irregular_.clear();
    placements_.clear();
    if (result_) {
        const auto& rows = result_->rows;
        // The columns of each alias, by occurrence within a row.
        std::unordered_map<std::string_view, std::vector<std::int32_t>> byAlias;
        // Returns the index of the column for the nth value of an alias, adding the column if it
        // is new. For a first row with a null entry and then A, B, A, it makes columns 0, 1 and 2,
        // and the list of A holds 0 and 2.
        auto columnFor = [&](const dataquery::DataQueryRowProperty& property, std::size_t nth) {
            std::vector<std::int32_t>& list = byAlias[property.columnAlias];
            if (list.size() < nth) {  // a row counts its aliases from 1 up, so nth is the next
                list.push_back(static_cast<std::int32_t>(columns_.size()));
                appendColumn(property, static_cast<int>(nth));
            }
            return list[nth - 1];
        };
        // Columns are added at the end and not moved or removed, which keeps the positions of rows
        // already passed as regular right. The first row meets an empty layout, so without null
        // entries it defines the layout by itself.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const dataquery::DataQueryResultRow* row = rows[r].get();
            // Most rows list the columns of the layout in its order, perhaps a few more.
            bool regular = row != nullptr;
            if (regular) {
                const auto& cells = row->columns;
                for (std::size_t p = 0; p < cells.size() && regular; ++p) {
                    if (!cells[p]) {
                        regular = false;
                    } else if (p < columns_.size()) {
                        // With the layout A, B, C, a row A, B stays regular and merely lacks C,
                        // while a row A, C fails here at its second value.
                        regular = columns_[p].alias == cells[p]->columnAlias;
                    } else {
                        // Past the layout, the row's names so far equal it: this one is new.
                        columnFor(*cells[p], byAlias[cells[p]->columnAlias].size() + 1);
                    }
                }
            }
            // A row can fail after it has already added columns; these stay, and columnFor finds
            // them again by alias and occurrence below.
            if (regular) continue;
            // The table is made at the first irregular row, with -1 for regular ones; if it stays
            // empty, the whole result is read by position.
            if (irregular_.empty()) irregular_.assign(rows.size(), -1);
            // Taken before the push_back below, so it is the index this row's list will get. A
            // null row gets an empty list.
            irregular_[r] = static_cast<std::int32_t>(placements_.size());
            std::vector<Placement> placements;
            if (row != nullptr) {
                std::unordered_map<std::string_view, std::size_t> seen;
                for (std::size_t p = 0; p < row->columns.size(); ++p) {
                    const auto& property = row->columns[p];
                    // A null entry is skipped but still counts in p, so the stored position
                    // remains the one in the record.
                    if (!property) continue;
                    const std::size_t nth = ++seen[property->columnAlias];
                    placements.push_back({columnFor(*property, nth), static_cast<std::int32_t>(p)});
                }
                // Columns come up in the row's own order, as with C before A, but cell() searches
                // by halving and needs them ascending.
                std::sort(
                    placements.begin(), placements.end(),
                    [](const Placement& a, const Placement& b) { return a.column < b.column; });
            }
            placements_.push_back(std::move(placements));
        }
    }
    endResetModel();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    if (parent.isValid() || !result_) return 0;
    return static_cast<int>(result_->rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !result_) return 0;
    // One more for the key column, which is there even when the result has no rows.
    return static_cast<int>(columns_.size()) + 1;
}

// Here column counts from 0 without the key column. The caller must make sure that there is a
// result and that the row is in range; null means the row has no such value.
const dataquery::DataQueryRowProperty* ResultTableModel::cell(int row, int column) const {
    const dataquery::DataQueryResultRow* record =
        result_->rows[static_cast<std::size_t>(row)].get();
    if (record == nullptr) return nullptr;
    if (irregular_.empty() || irregular_[static_cast<std::size_t>(row)] < 0) {
        const auto position = static_cast<std::size_t>(column);
        // A short row ends before columns that later rows added.
        return position < record->columns.size() ? record->columns[position].get() : nullptr;
    }
    const auto& placements =
        placements_[static_cast<std::size_t>(irregular_[static_cast<std::size_t>(row)])];
    const auto found = std::lower_bound(
        placements.begin(), placements.end(), column,
        [](const Placement& placement, int wanted) { return placement.column < wanted; });
    // lower_bound stops at the first column not below the wanted one: with placements for 0 and 2,
    // asking for 1 finds 2, which must not pass for it.
    if (found == placements.end() || found->column != column) return nullptr;
    return record->columns[static_cast<std::size_t>(found->position)].get();
}

// For the key column the view points into scratch, so it lasts until scratch changes; for the
// others it points into the record and lasts as long as the result.
std::string_view ResultTableModel::cellText(int row, int column, std::string& scratch) const {
    if (column == 0) {
        const auto* record = result_->rows[static_cast<std::size_t>(row)].get();
        if (record == nullptr) return {};
        scratch = std::to_string(record->primaryKey);
        return scratch;
    }
    const dataquery::DataQueryRowProperty* property = cell(row, column - 1);
    return property != nullptr ? std::string_view(property->columnValue) : std::string_view();
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    // cell() and the row access below do not check the row themselves, so an index outside the
    // table must stop here.
    if (!index.isValid() || !result_ || index.row() >= rowCount() ||
        index.column() >= columnCount()) {
        return {};
    }
    if (index.column() == 0) {
        const auto* record = result_->rows[static_cast<std::size_t>(index.row())].get();
        if (record == nullptr) return {};
        switch (role) {
            case Qt::DisplayRole:
            case fullTextRole:
                return QString::number(record->primaryKey);
            case sortRole:
                // The key is handed over as a number for sorting, so 9 comes before 10, which as
                // text would be the other way round.
                return QVariant::fromValue<qlonglong>(record->primaryKey);
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            default:
                return {};
        }
    }
    const dataquery::DataQueryRowProperty* property = cell(index.row(), index.column() - 1);
    if (property == nullptr) return {};
    const std::string_view text = property->columnValue;
    switch (role) {
        case Qt::DisplayRole:
            // The limit counts bytes of UTF-8. Just the text on display is shortened; fullTextRole
            // below still gives the whole value to the filter.
            if (static_cast<qsizetype>(text.size()) > displayLimit) {
                return fromUtf8(text.substr(0, static_cast<std::size_t>(displayLimit))) +
                       QChar(0x2026);
            }
            return fromUtf8(text);
        case Qt::ToolTipRole:
            // Long or multi-line values are read in full here.
            if (static_cast<qsizetype>(text.size()) > 40 || text.find('\n') != text.npos) {
                return fromUtf8(text.substr(0, 4000));
            }
            return {};
        case fullTextRole:
            return fromUtf8(text);
        case sortRole:
            return sortValue(text);
        default:
            return {};
    }
}

std::string ResultTableModel::columnName(int column) const {
    if (column == 0) return "primaryKey";
    const Column& c = columns_[static_cast<std::size_t>(column - 1)];
    std::string name(c.alias);
    // Repeated aliases are told apart by their occurrence: the second column for A is named "A
    // (2)", the first just "A".
    if (c.occurrence > 1) name += " (" + std::to_string(c.occurrence) + ")";
    return name;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers go to the base class, which numbers them from 1. The range check also protects
    // the access to columns_ below.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(columnName(section));
        case Qt::ToolTipRole:
            if (section == 0) return tr("The row's primary key, the key paging follows");
            // The form of arg() with two texts fills both places in one pass, so an alias that
            // itself contains "%2" is left as it is.
            return tr("%1, of type %2")
                .arg(QString::fromStdString(columnName(section)),
                     fromUtf8(columns_[static_cast<std::size_t>(section - 1)].type));
        default:
            return {};
    }
}

}  // namespace shell
