// What a call's outcome says of itself besides its rows, as named texts in a fixed order:
// the kind of outcome and a fault's code and text, or the result's status (successful,
// errorMessage) followed by every other property of the result as its class describes it
// (a count, a browser's query name, each filter by its id). Two outcomes differ where
// their facts differ.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/call_outcome.h"
#include "shell/compare/comparison.h"

namespace shell {

using Facts = std::vector<std::pair<std::string, std::string>>;

Facts factsOf(const CallOutcome& outcome);

// The facts that differ, in the order the left side names them, then the right's others;
// "(none)" for a fact one side does not have.
std::vector<FieldDifference> differingFacts(const Facts& left, const Facts& right);

// How the outcome failed: a fault, or a result that says it did not succeed; none for a
// successful result, no result or another record.
std::optional<SideFailure> failureOf(const CallOutcome& outcome);

}  // namespace shell
