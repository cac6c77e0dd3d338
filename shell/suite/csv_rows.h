// A CSV file read one record at a time (RFC 4180: commas, fields in double quotes with ""
// for a quote, line breaks inside quotes, CR LF or LF), so a file of any number of rows
// costs the memory of one.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace shell::suite {

class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CsvRows {
public:
    static constexpr std::size_t maxFieldBytes = std::size_t{1} << 20;
    static constexpr std::size_t maxFields = 1000;

    // Raises CsvError when the file cannot be opened.
    explicit CsvRows(std::string path);

    // The next record's fields; false at the end. Blank lines are skipped. Raises CsvError
    // (with the file and line) for a quote left open or a record over the limits.
    bool next(std::vector<std::string>& fields);
    // The line the last record began on, from 1.
    int line() const { return recordLine_; }

private:
    [[noreturn]] void fail(const std::string& message) const;

    std::string path_;
    std::ifstream in_;
    int line_ = 1;
    int recordLine_ = 0;
};

}  // namespace shell::suite
