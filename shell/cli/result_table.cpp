/*
 * Lays out a call's result as text for a reader. readableResult finds the result's concrete type
 * and passes it to the matching formatter, which puts the outcome lines first and then its own
 * data. Results with rows or filters are turned into plain string cells and go through
 * formatTable, where cell escaping and column widths are settled in one place. A null row or
 * filter stays visible as "(nil)" and is counted with the others. Nothing is kept between calls.
 */
#include "shell/cli/result_table.h"

#include <algorithm>

namespace shell {

namespace {

// Newline, carriage return and tab become two visible characters, other bytes below 0x20 a
// question mark. The cast to unsigned matters: where char is signed, UTF-8 bytes from 0x80 up
// would compare as negative and be replaced too.
std::string escapeControls(const std::string& text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '\n':
                result += "\\n";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\t':
                result += "\\t";
                break;
            default:
                result += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return result;
}

// Characters, not bytes: UTF-8 continuation bytes take no column.
std::size_t displayWidth(const std::string& text) {
    // For example é is the bytes C3 A9: A9 masked with C0 gives 80 and is left out, so the width
    // is 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Empty for a success without a message, so ordinary output starts with the data; a success that
// carries a message still shows both lines.
std::string outcomeLines(bool successful, const std::string& errorMessage) {
    if (successful && errorMessage.empty()) return {};
    return std::string("successful: ") + (successful ? "true" : "false") + "\n" +
           "errorMessage: " + escapeControls(errorMessage) + "\n";
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return "(" + std::to_string(count) + " " + (count == 1 ? one : many) + ")\n";
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string formatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> lines{header};
    for (const auto& row : rows) {
        std::vector<std::string> cells;
        cells.reserve(row.size());
        for (const std::string& cell : row) cells.push_back(escapeControls(cell));
        lines.push_back(std::move(cells));
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& line : lines) {
        // Cells past the header's last column are ignored, and a shorter row such as a lone
        // "(nil)" is filled with empty cells below.
        for (std::size_t i = 0; i < line.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], displayWidth(line[i]));
        }
    }
    std::string text;
    for (const auto& line : lines) {
        std::string out;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string cell = i < line.size() ? line[i] : std::string();
            out += cell;
            // With a width of 10 the cell "42" gets 10 - 2 + 2 = 10 spaces, so the next column
            // starts at offset 12. The width is the column's maximum, so the subtraction cannot go
            // below zero.
            if (i + 1 < widths.size()) out += std::string(widths[i] - displayWidth(cell) + 2, ' ');
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        text += out + "\n";
    }
    return text;
}

std::string resultTable(const dataquery::DataQueryResult& result) {
    std::string text = outcomeLines(result.successful, result.errorMessage);
    // The columns are the aliases in the order they first appear.
    std::vector<std::string> header{"primaryKey"};
    for (const auto& row : result.rows) {
        if (!row) continue;
        for (const auto& column : row->columns) {
            // The search skips the first header so that an alias that is itself "primaryKey" gets
            // its own column instead of overwriting the key.
            if (column &&
                std::find(header.begin() + 1, header.end(), column->columnAlias) == header.end()) {
                header.push_back(column->columnAlias);
            }
        }
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : result.rows) {
        std::vector<std::string> cells(header.size());
        if (!row) {
            cells[0] = "(nil)";
        } else {
            cells[0] = std::to_string(row->primaryKey);
            for (const auto& column : row->columns) {
                if (!column) continue;
                // The pass above collected the same aliases, so this always finds one; if a row
                // repeats an alias, the last value stays.
                const auto at = std::find(header.begin() + 1, header.end(), column->columnAlias);
                cells[static_cast<std::size_t>(at - header.begin())] = column->columnValue;
            }
        }
        rows.push_back(std::move(cells));
    }
    if (rows.empty()) return text + "(no rows)\n";
    return text + formatTable(header, rows) + counted(rows.size(), "row", "rows");
}

std::string countText(const dataquery::DataQueryCountResult& result) {
    return outcomeLines(result.successful, result.errorMessage) + std::to_string(result.rowCount) +
           "\n";
}

std::string browserInfoText(const dataquery::DataQueryBrowserInfo& result) {
    std::string text = outcomeLines(result.successful, result.errorMessage);
    text += "queryName: " + escapeControls(result.queryName) + "\n";
    std::vector<std::vector<std::string>> rows;
    for (const auto& filter : result.filters) {
        if (!filter) {
            rows.push_back({"(nil)"});
            continue;
        }
        rows.push_back({std::to_string(filter->id), filter->caption, filter->type_,
                        boolText(filter->range), filter->list});
    }
    if (rows.empty()) return text + "(no filters)\n";
    return text + formatTable({"id", "caption", "type", "range", "list"}, rows) +
           counted(rows.size(), "filter", "filters");
}

std::string readableResult(const soap::Remotable* result) {
    if (result == nullptr) return "(no result)\n";
    if (const auto* rows = dynamic_cast<const dataquery::DataQueryResult*>(result)) {
        return resultTable(*rows);
    }
    if (const auto* count = dynamic_cast<const dataquery::DataQueryCountResult*>(result)) {
        return countText(*count);
    }
    if (const auto* info = dynamic_cast<const dataquery::DataQueryBrowserInfo*>(result)) {
        return browserInfoText(*info);
    }
    return "(unexpected result " + std::string(result->typeInfo().name) + ")\n";
}

}  // namespace shell
