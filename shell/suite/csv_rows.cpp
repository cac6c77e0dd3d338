/*
 * Reads a CSV file byte by byte and hands out one record per call of next. line_ follows the line
 * breaks read, while recordLine_ stays where the record began, since a quoted field can span
 * lines; errors and line() report the latter.
 */
#include "shell/suite/csv_rows.h"

namespace shell::suite {

// Binary mode leaves CR LF for next to handle. The stream opens path_, not the moved-from
// parameter, so path_ must stay declared before in_.
CsvRows::CsvRows(std::string path) : path_(std::move(path)), in_(path_, std::ios::binary) {
    if (!in_) throw CsvError(path_ + ": cannot be read");
}

void CsvRows::fail(const std::string& message) const {
    throw CsvError(path_ + ":" + std::to_string(recordLine_) + ": " + message);
}

bool CsvRows::next(std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false;    // inside a quoted field
    // Tells a blank line from a record whose only field is "".
    bool anything = false;  // the record has begun
    recordLine_ = line_;
    const auto endField = [&] {
        if (fields.size() == maxFields) fail("more than " + std::to_string(maxFields) + " fields");
        fields.push_back(std::move(field));
        field.clear();
    };
    for (int c = in_.get(); c != std::char_traits<char>::eof(); c = in_.get()) {
        // Checked while reading, so an unclosed quote cannot pull a huge file into memory.
        if (field.size() > maxFieldBytes) fail("a field is longer than 1 MiB");
        if (quoted) {
            if (c == '"') {
                if (in_.peek() == '"') {
                    in_.get();
                    field += '"';
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line_;
                field += static_cast<char>(c);
            }
            continue;
        }
        // Only a CR right before LF is dropped, and only outside quotes.
        if (c == '\r' && in_.peek() == '\n') continue;
        if (c == '\n') {
            ++line_;
            if (!anything) {  // a blank line
                recordLine_ = line_;
                continue;
            }
            endField();
            return true;
        }
        anything = true;
        // A quote opens a field only at its start; in a"b it is plain text.
        if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            endField();
        } else {
            field += static_cast<char>(c);
        }
    }
    if (quoted) fail("a quoted field is not closed");
    if (!anything) return false;
    // The last record may lack its line break.
    endField();
    return true;
}

}  // namespace shell::suite
