// The first and the last row a page really holds: an array of rows may have empty slots,
// and both paging and the page's label go by the rows that are there.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "dataquery/records.h"

namespace shell {

// The first (or, with `last`, the last) row that is there; null when the page has none.
const dataquery::DataQueryResultRow* pageEdgeRow(const dataquery::DataQueryResult& page, bool last);
// The keys of those two rows, as the page's label names them; none when it has no row.
std::optional<std::pair<std::int32_t, std::int32_t>> pageKeyRange(
    const dataquery::DataQueryResult& page);

}  // namespace shell
