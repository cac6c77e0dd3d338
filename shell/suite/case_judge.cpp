/*
 * Turns expectations and an outcome into failure lines; an empty list means that nothing judged
 * here was missed. judgeResult reads a returned result through statusOf and hands its rows and
 * cells to the smaller judges, while judgeFault looks at a fault's text. The judges append to the
 * caller's list, so one case can tell several misses. judgeCells and reportMissingCells share
 * `found`, which lets them work over one page or many.
 */
#include "shell/suite/case_judge.h"

#include <charconv>
#include <cstdio>

#include <QRegularExpression>

#include "dataquery/result_status.h"

namespace shell::suite {

namespace {

// The whole text must be one number: "5" and "1e3" are read, while " 5", "+5" and "5 kg" give
// none. The locale plays no part, so the decimal sign is a point.
std::optional<double> numberIn(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string numberText(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

void expectEqual(const char* what, std::int64_t expected, std::int64_t actual,
                 std::vector<std::string>& failures) {
    if (expected != actual) {
        failures.push_back(std::string(what) + ": expected " + std::to_string(expected) + ", got " +
                           std::to_string(actual));
    }
}

void expectAtLeast(const char* what, std::int64_t least, std::int64_t actual,
                   std::vector<std::string>& failures) {
    if (actual < least) {
        failures.push_back(std::string(what) + ": expected at least " + std::to_string(least) +
                           ", got " + std::to_string(actual));
    }
}

void expectAtMost(const char* what, std::int64_t most, std::int64_t actual,
                  std::vector<std::string>& failures) {
    if (actual > most) {
        failures.push_back(std::string(what) + ": expected at most " + std::to_string(most) +
                           ", got " + std::to_string(actual));
    }
}

// Skips null rows and keeps the page's order, so the list's size is also the row count that is
// judged.
std::vector<std::int32_t> keysOf(const dataquery::DataQueryResult& page) {
    std::vector<std::int32_t> keys;
    for (const auto& row : page.rows) {
        if (row) keys.push_back(row->primaryKey);
    }
    return keys;
}

}  // namespace

bool matches(const ValueMatch& match, std::string_view value) {
    switch (match.kind) {
        case ValueMatch::Kind::equals:
            return value == match.text;
        case ValueMatch::Kind::matches: {
            const QRegularExpression expression(QString::fromStdString(match.text));
            // Looks for the pattern anywhere in the value: /Item/ is met by "My Item 3", and a
            // whole-value match needs ^ and $. An invalid pattern matches nothing.
            return expression
                .match(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())))
                .hasMatch();
        }
        case ValueMatch::Kind::between: {
            const std::optional<double> number = numberIn(value);
            // Both bounds are inclusive and a missing one is open: from 1 to 5 takes "5.0" but not
            // "5.1", and text that is no number never matches.
            return number && (!match.min || *number >= *match.min) &&
                   (!match.max || *number <= *match.max);
        }
    }
    return false;
}

std::string quoted(std::string_view value) {
    constexpr std::size_t shown = 200;
    std::string text = "\"";
    for (std::size_t i = 0; i < value.size() && i < shown; ++i) {
        // Unsigned, or bytes from 0x80 up could be negative and be escaped as control characters,
        // breaking UTF-8 text.
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    // The limit counts the value's own bytes, not the escapes added; for a longer value the dots
    // stand outside the closing quote.
    text += value.size() > shown ? "\"..." : "\"";
    return text;
}

std::string describe(const ValueMatch& match) {
    switch (match.kind) {
        case ValueMatch::Kind::equals:
            return quoted(match.text);
        case ValueMatch::Kind::matches:
            return "a match of /" + match.text + "/";
        case ValueMatch::Kind::between:
            if (match.min && match.max) {
                return "a number from " + numberText(*match.min) + " to " + numberText(*match.max);
            }
            // With no min, max is read unchecked, so a `between` needs at least one bound.
            return match.min ? "a number of at least " + numberText(*match.min)
                             : "a number of at most " + numberText(*match.max);
    }
    return {};
}

std::string keyList(const std::vector<std::int32_t>& keys) {
    constexpr std::size_t shownEachEnd = 10;
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // With 25 keys, the first 10 are shown, then i jumps from 10 to 15 and the last 10 follow;
        // 20 keys are still shown in full.
        if (keys.size() > 2 * shownEachEnd && i == shownEachEnd) {
            text += ", ...";
            i = keys.size() - shownEachEnd;
        }
        text += (i == 0 ? "" : ", ") + std::to_string(keys[i]);
    }
    return text + "]";
}

// Each bound is judged by itself: 3 rows against rows 5 and min-rows 4 give two failures.
void judgeRowCount(const Expectations& expect, std::int64_t rows,
                   std::vector<std::string>& failures) {
    if (expect.rows) expectEqual("rows", *expect.rows, rows, failures);
    if (expect.minRows) expectAtLeast("rows", *expect.minRows, rows, failures);
    if (expect.maxRows) expectAtMost("rows", *expect.maxRows, rows, failures);
}

void judgeCells(const Expectations& expect, const dataquery::DataQueryResult& page,
                std::vector<bool>& found, std::vector<std::string>& failures) {
    // Resizing keeps the marks of earlier pages, so a caller with several pages must pass the same
    // `found` each time.
    found.resize(expect.cells.size());
    for (const auto& row : page.rows) {
        if (!row) continue;
        for (std::size_t i = 0; i < expect.cells.size(); ++i) {
            const CellExpectation& cell = expect.cells[i];
            // Only the first row with the key is judged; a later one, on this page or another, is
            // passed over.
            if (cell.primaryKey != row->primaryKey || found[i]) continue;
            // Set before the column is looked for: a row without that column is told here and not
            // again by reportMissingCells.
            found[i] = true;
            const dataquery::DataQueryRowProperty* column = nullptr;
            for (const auto& each : row->columns) {
                if (each && each->columnAlias == cell.column) column = each.get();
            }
            const std::string what = "cell " + std::to_string(cell.primaryKey) + " " + cell.column;
            if (column == nullptr) {
                failures.push_back(what + ": expected " + describe(cell.value) +
                                   ", got no such column");
            } else if (!matches(cell.value, column->columnValue)) {
                failures.push_back(what + ": expected " + describe(cell.value) + ", got " +
                                   quoted(column->columnValue));
            }
        }
    }
}

void reportMissingCells(const Expectations& expect, const std::vector<bool>& found,
                        std::vector<std::string>& failures) {
    for (std::size_t i = 0; i < expect.cells.size(); ++i) {
        // `found` is empty when no page was judged, and then every cell is missing. Call this
        // once, after the last page.
        if (i < found.size() && found[i]) continue;
        const CellExpectation& cell = expect.cells[i];
        failures.push_back("cell " + std::to_string(cell.primaryKey) + " " + cell.column +
                           ": expected " + describe(cell.value) + ", got no row with key " +
                           std::to_string(cell.primaryKey));
    }
}

std::vector<std::string> judgeResult(const Expectations& expect, const soap::Remotable* result) {
    std::vector<std::string> failures;
    if (expect.fault) {
        failures.push_back("fault: expected " + describe(*expect.fault) + ", got a result");
    }
    const std::optional<dataquery::ResultStatus> status = dataquery::statusOf(result);
    if (!status) {
        // A single line stands for all the expectations a result would have to meet; with none of
        // them, a call that returned nothing adds no failure here.
        if (expect.successful || expect.rows || expect.minRows || expect.maxRows || expect.keys ||
            !expect.cells.empty() || expect.count || expect.minCount || expect.maxCount ||
            expect.error) {
            failures.emplace_back("result: expected one, got none");
        }
        return failures;
    }
    if (expect.successful && *expect.successful != status->successful) {
        failures.push_back(
            std::string("successful: expected ") + (*expect.successful ? "true" : "false") +
            ", got " + (status->successful ? "true" : "false") +
            (status->errorMessage.empty() ? std::string()
                                          : " (" + quoted(status->errorMessage) + ")"));
    }
    if (expect.error && !matches(*expect.error, status->errorMessage)) {
        failures.push_back("error: expected " + describe(*expect.error) + ", got " +
                           quoted(status->errorMessage));
    }
    const bool asksRows =
        expect.rows || expect.minRows || expect.maxRows || expect.keys || !expect.cells.empty();
    // A page with no rows is still a page: min-rows 1 then gives "rows: expected at least 1, got
    // 0", unlike no page at all, which gets one line for all the row expectations.
    if (status->rows != nullptr) {
        const std::vector<std::int32_t> keys = keysOf(*status->rows);
        judgeRowCount(expect, static_cast<std::int64_t>(keys.size()), failures);
        // Order and repeats count: [1, 2] is not met by [2, 1].
        if (expect.keys && *expect.keys != keys) {
            failures.push_back("keys: expected " + keyList(*expect.keys) + ", got " +
                               keyList(keys));
        }
        std::vector<bool> found;
        judgeCells(expect, *status->rows, found, failures);
        reportMissingCells(expect, found, failures);
    } else if (asksRows) {
        failures.emplace_back("rows: expected a page of rows, got none");
    }
    const bool asksCount = expect.count || expect.minCount || expect.maxCount;
    if (status->count) {
        if (expect.count) expectEqual("count", *expect.count, *status->count, failures);
        if (expect.minCount) expectAtLeast("count", *expect.minCount, *status->count, failures);
        if (expect.maxCount) expectAtMost("count", *expect.maxCount, *status->count, failures);
    } else if (asksCount) {
        failures.emplace_back("count: expected a count, got none");
    }
    return failures;
}

// expect.fault must be set, as it is read unchecked; runCase rethrows the fault when it is not.
// The case's other expectations are not judged here.
std::vector<std::string> judgeFault(const Expectations& expect, const std::string& faultText) {
    std::vector<std::string> failures;
    if (!matches(*expect.fault, faultText)) {
        failures.push_back("fault: expected " + describe(*expect.fault) + ", got " +
                           quoted(faultText));
    }
    return failures;
}

}  // namespace shell::suite
