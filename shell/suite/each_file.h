// A case's data file (each-file, CSV): its header checked as argument names, then every
// row read and checked before anything is called, each mistake told as FILE:LINE. A small
// file's rows are kept for the run; a larger one is read again, row by row, as it runs, so
// its rows are never all in memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/suite/suite_model.h"

namespace shell::suite {

// A data file no larger than this has its rows kept when it is checked.
inline constexpr std::size_t maxKeptEachFileBytes = std::size_t{1} << 20;

// The names of an each-file's columns (its first line), checked as arguments; raises
// SuiteError naming the file.
std::vector<std::string> eachFileColumns(const std::string& path);

struct EachFileRows {
    std::vector<std::string> columns;
    bool kept = false;  // the file was small: `rows` holds all of its rows
    std::vector<Arguments> rows;
};

// Reads every row after the header: each must have the header's number of fields and pass
// `check` (which raises SuiteError or CaseCallError with a message). Raises SuiteError
// "FILE:LINE: message" for the first row that does not, a file without rows included.
EachFileRows checkEachFile(const std::string& path,
                           const std::function<void(const Arguments& row)>& check);

// The row of fields under the header's names.
Arguments rowArguments(const std::vector<std::string>& columns,
                       const std::vector<std::string>& fields);

}  // namespace shell::suite
