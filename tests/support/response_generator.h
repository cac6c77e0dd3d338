// Generates `first` responses shaped like the peer's: one DataQueryResult with
// `rows` rows of `columns` column values, every record and every non-text scalar a
// multi-reference element reached by href.
#pragma once

#include <string>

namespace testsupport {

std::string generateFirstResponse(int rows, int columns);

}  // namespace testsupport
