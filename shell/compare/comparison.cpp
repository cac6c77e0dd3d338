#include "shell/compare/comparison.h"

#include <algorithm>

namespace shell {

bool CompareOptions::ignores(const std::string& column) const {
    return std::find(ignoredColumns.begin(), ignoredColumns.end(), column) != ignoredColumns.end();
}

bool Comparison::same() const {
    return rows.same() &&
           std::all_of(cases.begin(), cases.end(), [](const ComparedCase& c) { return c.same(); });
}

}  // namespace shell
