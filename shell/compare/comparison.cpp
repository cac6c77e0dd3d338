/*
 * Settles how column names are matched and sums up a whole comparison in one verdict.
 */
#include "shell/compare/comparison.h"

#include <QString>
#include <algorithm>

namespace shell {

std::string CompareOptions::columnKey(const std::string& alias) const {
    if (!ignoreCaseColumns) return alias;
    return QString::fromStdString(alias).toCaseFolded().toStdString();
}

bool CompareOptions::ignores(const std::string& column) const {
    const std::string key = columnKey(column);
    // The key is taken on both sides, so an ignored "ID" also covers "id" when letter case does
    // not count.
    return std::any_of(ignoredColumns.begin(), ignoredColumns.end(),
                       [&](const std::string& ignored) { return columnKey(ignored) == key; });
}

bool Comparison::same() const {
    return rows.same() &&
           std::all_of(cases.begin(), cases.end(), [](const ComparedCase& c) { return c.same(); });
}

Verdict Comparison::verdict() const {
    // Failures are looked for first: a failed side may leave nothing to compare, and same() alone
    // would then pass it as equal.
    if (std::any_of(cases.begin(), cases.end(),
                    [](const ComparedCase& c) { return c.troubled(); })) {
        return Verdict::trouble;
    }
    return same() ? Verdict::same : Verdict::different;
}

}  // namespace shell
