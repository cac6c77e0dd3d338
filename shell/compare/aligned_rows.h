// A pair of pages laid side by side for the eye: one line per key, the left page's order
// first, then the rows only the right page has; each line marked the same, changed (with
// the columns that differ), only left or only right.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "dataquery/records.h"
#include "shell/compare/comparison.h"

namespace shell {

enum class LineMark { same, changed, onlyLeft, onlyRight };

struct AlignedLine {
    const dataquery::DataQueryResultRow* left = nullptr;   // null: only right
    const dataquery::DataQueryResultRow* right = nullptr;  // null: only left
    LineMark mark = LineMark::same;
    std::set<std::string> changedColumns;  // by alias
};

// The rows of both results (either may be null); ignored columns are left out of the
// comparison, not out of the lines.
std::vector<AlignedLine> alignRows(const dataquery::DataQueryResult* left,
                                   const dataquery::DataQueryResult* right,
                                   const CompareOptions& options);

// The aliases of every row of both, the left's first, each once.
std::vector<std::string> columnUnion(const std::vector<AlignedLine>& lines);

}  // namespace shell
