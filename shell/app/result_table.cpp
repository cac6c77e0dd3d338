/*
 * Turns a decoded result into text for a terminal, escaping control characters so that a value
 * can't break its line or shift a column. writeReadableResult picks the form from the result's
 * status: a table of rows, a table of filters or a bare count. The row table walks the rows twice,
 * first to settle columns and widths, then to format one line at a time in a buffer that endLine
 * hands to the sink and empties for reuse. Measuring and writing both go through escapeOf, so a
 * column's width matches what is printed in it.
 */
#include "shell/app/result_table.h"

#include <algorithm>

#include "soap/scalar_text.h"

namespace shell {

namespace {

// A character that would break the line or the columns, as it is shown instead.
const char* escapeOf(char c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            // The cast matters where char is signed: bytes of a UTF-8 sequence, 0x80 and up, would
            // be negative there, pass the test and turn into "?". A null return means the
            // character is shown as it is.
            return static_cast<unsigned char>(c) < 0x20 ? "?" : nullptr;
    }
}

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (const char* escape = escapeOf(c)) {
            out += escape;
        } else {
            out += c;
        }
    }
}

// Characters, not bytes: UTF-8 continuation bytes take no column.
std::size_t displayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them. A
        // two-byte character such as C3 A9 thus counts once.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The width of a text once escaped, without making the escaped copy.
std::size_t escapedWidth(std::string_view text) {
    std::size_t width = displayWidth(text);
    for (const char c : text) {
        // displayWidth has already counted the control character once, so just the extra length is
        // added: a tab, shown as two characters, adds 1, and a "?" adds 0.
        if (const char* escape = escapeOf(c)) width += std::char_traits<char>::length(escape) - 1;
    }
    return width;
}

// Appends one cell of a table line: the text, then blanks up to the column's width and
// the two blanks between columns (the line's trailing blanks are cut later).
void appendCell(std::string& line, std::string_view text, std::size_t width, bool last) {
    appendEscaped(line, text);
    // The width must be at least the text's escaped width, or the unsigned subtraction wraps round
    // to a huge count; callers therefore measure every cell before writing one. With width 5, "ab"
    // gets 3 + 2 = 5 blanks.
    if (!last) line.append(width - escapedWidth(text) + 2, ' ');
}

// Cutting the blanks also removes those left by empty cells at the end of a row, and any that the
// last value itself ends in.
void endLine(std::string& line, const TextSink& out) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    out(line);
    line.clear();
}

std::string outcomeLines(bool successful, std::string_view errorMessage) {
    // A plain success adds no text, while a success that carries a message still gets both lines.
    if (successful && errorMessage.empty()) return {};
    return "successful: " + std::string(soap::booleanText(successful)) + "\n" +
           "errorMessage: " + escapeControls(errorMessage) + "\n";
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return "(" + std::to_string(count) + " " + (count == 1 ? one : many) + ")\n";
}

}  // namespace

std::string escapeControls(std::string_view text) {
    std::string result;
    appendEscaped(result, text);
    return result;
}

std::string formatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(header.size(), 0);
    for (std::size_t i = 0; i < header.size(); ++i) widths[i] = escapedWidth(header[i]);
    for (const auto& row : rows) {
        // Cells beyond the header are ignored here and in writeLine, so a row may be longer than
        // the header without adding a column.
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], escapedWidth(row[i]));
        }
    }
    std::string text;
    std::string line;
    const auto writeLine = [&](const std::vector<std::string>& cells) {
        // Runs over the columns rather than the row's cells, so a short row is filled up with
        // empty ones.
        for (std::size_t i = 0; i < widths.size(); ++i) {
            appendCell(line, i < cells.size() ? std::string_view(cells[i]) : std::string_view(),
                       widths[i], i + 1 == widths.size());
        }
        endLine(line, [&](std::string_view piece) { text += piece; });
    };
    writeLine(header);
    for (const auto& row : rows) writeLine(row);
    return text;
}

void writeResultTable(const dataquery::DataQueryResult& result, const TextSink& out) {
    out(outcomeLines(result.successful, result.errorMessage));
    // First pass: the columns are the aliases in the order they first appear, and each
    // column is as wide as its widest cell. Aliases are referred to, not copied.
    std::vector<std::string_view> header{"primaryKey"};
    std::vector<std::size_t> widths{header[0].size()};
    // The search skips slot 0, so an alias that is itself "primaryKey" gets a column of its own
    // instead of overwriting the key. An alias not found gives header.size().
    const auto columnOf = [&](std::string_view alias) {
        return static_cast<std::size_t>(std::find(header.begin() + 1, header.end(), alias) -
                                        header.begin());
    };
    for (const auto& row : result.rows) {
        if (!row) {
            widths[0] = std::max<std::size_t>(widths[0], 5);  // "(nil)"
            continue;
        }
        widths[0] = std::max(widths[0], std::to_string(row->primaryKey).size());
        for (const auto& column : row->columns) {
            if (!column) continue;
            const std::size_t at = columnOf(column->columnAlias);
            // A new alias extends header and widths together; they must stay parallel, and the
            // push is what makes `at` a valid index below.
            if (at == header.size()) {
                header.push_back(column->columnAlias);
                widths.push_back(escapedWidth(column->columnAlias));
            }
            widths[at] = std::max(widths[at], escapedWidth(column->columnValue));
        }
    }
    if (result.rows.empty()) {
        out("(no rows)\n");
        return;
    }
    // Second pass: each row is formatted and written on its own.
    std::string line;
    for (std::size_t i = 0; i < header.size(); ++i) {
        appendCell(line, header[i], widths[i], i + 1 == header.size());
    }
    endLine(line, out);
    std::vector<std::string_view> cells(header.size());
    for (const auto& row : result.rows) {
        // The cells are reused from row to row; without the reset, a row lacking an alias would
        // show the value of the row before.
        std::fill(cells.begin(), cells.end(), std::string_view());
        // cells[0] is just a view of this string, so it has to live until the line is written.
        std::string key = row ? std::to_string(row->primaryKey) : "(nil)";
        cells[0] = key;
        if (row) {
            for (const auto& column : row->columns) {
                // The first pass has seen this alias, so columnOf finds it. If a row repeats an
                // alias, its last value is the one shown.
                if (column) cells[columnOf(column->columnAlias)] = column->columnValue;
            }
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            appendCell(line, cells[i], widths[i], i + 1 == cells.size());
        }
        endLine(line, out);
    }
    // Null rows are included in the count, as each has its own "(nil)" line.
    out(counted(result.rows.size(), "row", "rows"));
}

std::string countText(const dataquery::ResultStatus& result) {
    return outcomeLines(result.successful, result.errorMessage) +
           std::to_string(result.count.value_or(0)) + "\n";
}

std::string browserInfoText(const dataquery::DataQueryBrowserInfo& result) {
    std::string text = outcomeLines(result.successful, result.errorMessage);
    text += "queryName: " + escapeControls(result.queryName) + "\n";
    std::vector<std::vector<std::string>> rows;
    for (const auto& filter : result.filters) {
        if (!filter) {
            // One cell is enough, since formatTable leaves the other four columns blank.
            rows.push_back({"(nil)"});
            continue;
        }
        rows.push_back({std::to_string(filter->id), filter->caption, filter->type_,
                        std::string(soap::booleanText(filter->range)), filter->list});
    }
    if (rows.empty()) return text + "(no filters)\n";
    return text + formatTable({"id", "caption", "type", "range", "list"}, rows) +
           counted(rows.size(), "filter", "filters");
}

void writeReadableResult(const soap::Remotable* result, const TextSink& out) {
    const std::optional<dataquery::ResultStatus> status = dataquery::statusOf(result);
    if (result == nullptr) {
        out("(no result)\n");
    } else if (status && status->rows != nullptr) {
        writeResultTable(*status->rows, out);
    } else if (status && status->description != nullptr) {
        // This test and the one for rows must precede the count, because a status with neither is
        // printed as a count.
        out(browserInfoText(*status->description));
    } else if (status) {
        out(countText(*status));
    } else {
        out("(unexpected result " + std::string(result->typeInfo().name) + ")\n");
    }
}

// Gathers the pieces into one string, so unlike the streaming form it holds the whole text in
// memory.
std::string readableResult(const soap::Remotable* result) {
    std::string text;
    writeReadableResult(result, [&](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace shell
