/*
 * Writes chosen rows of the result table as delimited text. CSV and clipboard text share writeRows
 * and differ in separator, line end and header; the text goes to a sink in pieces, which
 * tabSeparated simply joins into one string.
 */
#include "shell/explorer/result_export.h"

namespace shell {

namespace {

// A value without special characters goes out as it is; otherwise it is quoted, so a"b,c becomes
// "a""b,c" in CSV.
void appendField(std::string& line, std::string_view value, std::string_view special) {
    if (value.find_first_of(special) == std::string_view::npos) {
        line.append(value);
        return;
    }
    line += '"';
    for (const char c : value) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// Writes the lines in pieces of about this size, never the whole table at once.
constexpr std::size_t pieceSize = std::size_t{64} * 1024;

void writeRows(const ResultTableModel& model, std::span<const int> rows, char separator,
               std::string_view lineEnd, bool header, const TextSink& out) {
    const std::string special = std::string(1, separator) + "\"\r\n";
    const int columns = model.columnCount();
    std::string text;
    // cellText may return a view into scratch, so each cell must be appended before the next one
    // is asked for.
    std::string scratch;
    if (header) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) text += separator;
            appendField(text, model.columnName(c), special);
        }
        text += lineEnd;
    }
    for (const int row : rows) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) text += separator;
            appendField(text, model.cellText(row, c, scratch), special);
        }
        text += lineEnd;
        // Tested after a whole row, so a piece ends at a row's end and may run past pieceSize by
        // part of a row.
        if (text.size() >= pieceSize) {
            out(text);
            text.clear();
        }
    }
    // The remainder, if there is one: with no header and no rows the sink is not called.
    if (!text.empty()) out(text);
}

}  // namespace

void writeCsv(const ResultTableModel& model, std::span<const int> rows, const TextSink& out) {
    writeRows(model, rows, ',', "\r\n", true, out);
}

std::string tabSeparated(const ResultTableModel& model, std::span<const int> rows) {
    std::string text;
    writeRows(model, rows, '\t', "\n", false,
              [&text](std::string_view piece) { text.append(piece); });
    return text;
}

}  // namespace shell
