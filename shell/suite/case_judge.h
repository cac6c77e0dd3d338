// Judging a case's result against its expectations: each unmet expectation becomes one
// line saying what was expected and what came, e.g. "rows: expected 5, got 3".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataquery/records.h"
#include "shell/suite/suite_model.h"
#include "soap/remotable.h"

namespace shell::suite {

bool matches(const ValueMatch& match, std::string_view value);
// How the expectation reads in a message: "\"Item 3\"", "a match of /Item/", "from 1 to 5".
std::string describe(const ValueMatch& match);
// A value quoted for a message, control characters escaped and cut after 200 bytes.
std::string quoted(std::string_view value);

// Everything but the time, for a call that returned (a result or none).
std::vector<std::string> judgeResult(const Expectations& expect, const soap::Remotable* result);
// For a call that ended in a SOAP fault with this text, when the case expected one.
std::vector<std::string> judgeFault(const Expectations& expect, const std::string& faultText);
// The cell expectations of the rows of one page (a walk judges page after page); marks in
// `found` which of expect.cells it has seen, so the missing ones can be told at the end.
void judgeCells(const Expectations& expect, const dataquery::DataQueryResult& page,
                std::vector<bool>& found, std::vector<std::string>& failures);
void reportMissingCells(const Expectations& expect, const std::vector<bool>& found,
                        std::vector<std::string>& failures);
// The row-count expectations (rows, min-rows, max-rows) for this many rows.
void judgeRowCount(const Expectations& expect, std::int64_t rows,
                   std::vector<std::string>& failures);
// "[1, 2, 3]", long lists shortened in the middle.
std::string keyList(const std::vector<std::int32_t>& keys);

}  // namespace shell::suite
