/*
 * Checks a case's CSV file before the run. The file is opened twice, first for the header alone,
 * then for the rows, each of which goes through the caller's check. CSV errors and the check's own
 * mistakes leave as SuiteError with their place in the file, so a caller has one type to handle.
 */
#include "shell/suite/each_file.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "shell/suite/case_call.h"
#include "shell/suite/csv_rows.h"
#include "shell/suite/suite_file.h"

namespace shell::suite {

std::vector<std::string> eachFileColumns(const std::string& path) {
    std::vector<std::string> columns;
    try {
        CsvRows rows(path);
        if (!rows.next(columns)) throw SuiteError(path + ": no header line");
    } catch (const CsvError& error) {
        throw SuiteError(error.what());
    }
    std::set<std::string> seen;
    for (const std::string& column : columns) {
        if (!isArgumentName(column)) {
            std::string message = path + ": unknown column '";
            throw SuiteError(message.append(column).append("'"));
        }
        // insert answers false for a name already seen; a repeated column would give one argument
        // two values.
        if (!seen.insert(column).second) {
            std::string message = path + ": the column '";
            throw SuiteError(message.append(column).append("' is repeated"));
        }
    }
    return columns;
}

// Needs at least as many columns as fields, as columns[i] is not range-checked; checkEachFile
// compares the counts first.
Arguments rowArguments(const std::vector<std::string>& columns,
                       const std::vector<std::string>& fields) {
    Arguments row;
    row.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) row.push_back({columns[i], fields[i]});
    return row;
}

EachFileRows checkEachFile(const std::string& path,
                           const std::function<void(const Arguments& row)>& check) {
    EachFileRows result;
    result.columns = eachFileColumns(path);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // When the size cannot be told, the file is treated as large: its rows are checked but not
    // kept.
    result.kept = !error && size <= maxKeptEachFileBytes;
    std::int64_t count = 0;
    try {
        CsvRows rows(path);
        std::vector<std::string> fields;
        rows.next(fields);  // the header
        while (rows.next(fields)) {
            ++count;
            // Uses the record's starting line, not `count`, which differs once there are blank
            // lines or line breaks in quotes.
            const auto at = [&] { return path + ":" + std::to_string(rows.line()) + ": "; };
            if (fields.size() != result.columns.size()) {
                throw SuiteError(at() + std::to_string(fields.size()) + " fields, the header has " +
                                 std::to_string(result.columns.size()));
            }
            Arguments row = rowArguments(result.columns, fields);
            // The check knows no file position, so it is added here. The field count error is
            // thrown outside this block and so gets its prefix once.
            try {
                check(row);
            } catch (const SuiteError& mistake) {
                throw SuiteError(at() + mistake.what());
            } catch (const CaseCallError& mistake) {
                throw SuiteError(at() + mistake.what());
            }
            if (result.kept) result.rows.push_back(std::move(row));
        }
    } catch (const CsvError& broken) {
        throw SuiteError(broken.what());
    }
    // result.rows would not do here: it is also empty for a large file.
    if (count == 0) throw SuiteError(path + ": no data rows after the header");
    return result;
}

}  // namespace shell::suite
