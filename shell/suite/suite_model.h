// A suite as its file describes it, checked and ready to run: named cases, each a call of
// one operation or a walk through a whole query, with what its result must show and the
// variables it hands to later cases. The file holds no secret and has no place for one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataquery/contract.h"

namespace shell::suite {

// Where something stands in the suite file, counted from 1.
struct Position {
    int line = 0;
    int column = 0;
};

// What a value (a cell, an error message, a fault's text) must be: equal to a text, match
// a regular expression (anywhere in the value), or be a number between two bounds.
struct ValueMatch {
    enum class Kind { equals, matches, between };
    Kind kind = Kind::equals;
    std::string text;  // equals: the value; matches: the pattern
    std::optional<double> min;
    std::optional<double> max;
};

struct CellExpectation {
    std::int32_t primaryKey = 0;
    std::string column;  // the column's alias
    ValueMatch value;
};

// Every expectation a case may state; those not stated are not checked.
struct Expectations {
    std::optional<bool> successful;
    std::optional<std::int64_t> rows;
    std::optional<std::int64_t> minRows;
    std::optional<std::int64_t> maxRows;
    std::optional<std::vector<std::int32_t>> keys;
    std::vector<CellExpectation> cells;
    std::optional<std::int64_t> count;  // getRowCount's answer
    std::optional<std::int64_t> minCount;
    std::optional<std::int64_t> maxCount;
    std::optional<ValueMatch> error;  // the result's errorMessage
    std::optional<ValueMatch> fault;  // a SOAP fault's text (the call then ends in it)
    std::optional<std::int64_t> maxMs;
    std::optional<std::int64_t> warnMs;  // slower: a warning, not a failure
};

// One argument of a call under the name of `call`'s option without "--". Scalars keep
// their text, `${name}` included, until the case runs; params holds a JSON text.
struct Argument {
    std::string name;
    std::string text;
};
using Arguments = std::vector<Argument>;

// What a variable takes from a case's result.
enum class VariableSource { firstKey, lastKey, count, rows };

struct SavedVariable {
    std::string name;
    VariableSource source = VariableSource::lastKey;
};

struct SuiteCase {
    std::string name;
    Position position;
    bool walk = false;                                             // first, then next until the end
    dataquery::Operation operation = dataquery::Operation::first;  // of a call
    std::string walkQuery;
    Arguments arguments;
    Expectations expect;
    std::vector<SavedVariable> saves;
    std::vector<std::string> uses;  // the variables its arguments refer to
    // One run per data row, its arguments over the case's: given in the file (`each`) or
    // in a CSV file (`each-file`, its path resolved against the suite's folder). A data
    // file's rows are all checked when the suite is read; a small file's are then kept
    // here, a larger one is read again row by row while the suite runs.
    std::vector<Arguments> eachRows;
    std::optional<std::string> eachFile;
};

struct Suite {
    std::string name;
    std::string file;  // the path it was read from
    std::vector<SuiteCase> cases;
};

// A walk stops at this many rows unless the case's max-rows says otherwise.
inline constexpr std::int64_t defaultWalkCap = 100000;

}  // namespace shell::suite
