// The reports of a comparison, each written from the same Comparison: a readable text
// (unchanged rows counted, not listed), one JSON document, and JUnit XML with a case per
// compared call or page and one for the rows matched by key. A side that failed is shown in
// each (its fault's code and text, or its errorMessage); a JUnit case errs for it.
#pragma once

#include <string>
#include <vector>

#include "shell/compare/comparison.h"

namespace shell {

std::string readableReport(const Comparison& comparison);
// Each difference on a line of its own, "what: "left" | "right"" (none when the same); a
// side's failure is no difference.
std::vector<std::string> differenceLines(const Comparison& comparison);
std::string jsonReport(const Comparison& comparison);
std::string junitReport(const Comparison& comparison);

}  // namespace shell
