/*
 * Turns browser descriptions into the compact texts of the descriptor table and back, and holds
 * the identifier rules both directions share. Parsing splits a text on its separators, trims each
 * piece and builds the descriptions; formatting joins them again, after checkKeepable has refused
 * a text that the split or the trim would change. Neither format has an escape character, so a
 * separator inside a value cannot be stored. Failures are thrown as StoreError, so a caller never
 * gets a partly filled result.
 */
#include "browserdb/browser_schema.h"

#include <algorithm>
#include <charconv>

namespace mock {

namespace {

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

// Keeps empty pieces: "a||b" split at the bar yields "a", "" and "b", and an empty text yields one
// empty part. The parts are views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// A text the descriptor keeps between separators: it reads back only when it holds none
// of them and the reader's trimming takes nothing off it.
void checkKeepable(std::string_view what, std::string_view text, std::string_view separators) {
    if (text.find_first_of(separators) != std::string_view::npos || text != trim(text)) {
        throw StoreError(std::string(what) + " '" + std::string(text) +
                         "' holds a separator or surrounding spaces the mock's descriptor "
                         "cannot keep");
    }
}

}  // namespace

// The ASCII ranges are compared directly, so the locale has no say. A digit may stand anywhere but
// first, and a name of 129 characters fails.
bool isPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

bool sameIdentifier(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<ColumnDescription> parseColumns(std::string_view text) {
    std::vector<ColumnDescription> columns;
    for (const std::string_view part : split(text, ',')) {
        const std::string_view item = trim(part);
        // A stray comma, as in "a:b,,c:d" or at the end, adds no column.
        if (item.empty()) continue;
        const std::size_t colon = item.find(':');
        // Only the first colon divides name from type, so "a:b:c" gives the type "b:c"; an item
        // without a colon gets the type String.
        ColumnDescription column{
            std::string(trim(item.substr(0, colon))),
            colon == std::string_view::npos ? "String" : std::string(trim(item.substr(colon + 1)))};
        if (!isPlainIdentifier(column.name)) {
            throw StoreError("the column name '" + column.name + "' is not a plain identifier");
        }
        columns.push_back(std::move(column));
    }
    if (columns.empty()) throw StoreError("no columns are listed");
    return columns;
}

std::vector<FilterDescription> parseFilters(std::string_view text) {
    std::vector<FilterDescription> filters;
    for (const std::string_view line : split(text, '\n')) {
        if (trim(line).empty()) continue;
        const auto fields = split(line, '|');
        // The last field may be empty but its separator must be there: "7|Year|Integer|0|" has
        // five fields, and without the final bar only four.
        if (fields.size() != 5) {
            throw StoreError("a filter line needs 5 fields id|caption|type|range|list: '" +
                             std::string(line) + "'");
        }
        FilterDescription filter;
        const std::string_view id = trim(fields[0]);
        const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), filter.id);
        // The whole id must be consumed, so "12x" fails, as do an empty id and one beyond 32 bits.
        if (ec != std::errc() || end != id.data() + id.size()) {
            throw StoreError("the filter id '" + std::string(id) + "' is not an integer");
        }
        filter.caption = std::string(trim(fields[1]));
        filter.type = std::string(trim(fields[2]));
        filter.range = trim(fields[3]) == "1";
        filter.list = std::string(trim(fields[4]));
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::string formatColumns(const std::vector<ColumnDescription>& columns) {
    if (columns.empty()) throw StoreError("no columns are listed");
    std::string text;
    for (const ColumnDescription& column : columns) {
        if (!isPlainIdentifier(column.name)) {
            throw StoreError("the column name '" + column.name +
                             "' is not a plain identifier, which the mock's tables need");
        }
        // A colon is allowed in a type because parseColumns splits at the first one, and the name,
        // being plain, holds none.
        checkKeepable("the column type", column.type, ",\n");
        text += (text.empty() ? "" : ",") + column.name + ":" + column.type;
    }
    return text;
}

std::string formatFilters(const std::vector<FilterDescription>& filters) {
    std::string text;
    for (const FilterDescription& filter : filters) {
        checkKeepable("the filter caption", filter.caption, "|\n");
        checkKeepable("the filter type", filter.type, "|\n");
        checkKeepable("the filter list", filter.list, "|\n");
        text += (text.empty() ? "" : "\n") + std::to_string(filter.id) + "|" + filter.caption +
                "|" + filter.type + "|" + (filter.range ? "1" : "0") + "|" + filter.list;
    }
    return text;
}

}  // namespace mock
