/*
 * Finds a page's outermost filled rows by scanning from either end past empty slots, and builds
 * the key range from the two.
 */
#include "shell/app/page_edges.h"

namespace shell {

const dataquery::DataQueryResultRow* pageEdgeRow(const dataquery::DataQueryResult& page,
                                                 bool last) {
    const auto& rows = page.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[last ? rows.size() - 1 - i : i];
        if (row) return row.get();
    }
    return nullptr;
}

std::optional<std::pair<std::int32_t, std::int32_t>> pageKeyRange(
    const dataquery::DataQueryResult& page) {
    const dataquery::DataQueryResultRow* first = pageEdgeRow(page, false);
    if (first == nullptr) return std::nullopt;
    // A first row exists here, so the scan from the end finds one too, perhaps the same.
    return std::pair{first->primaryKey, pageEdgeRow(page, true)->primaryKey};
}

}  // namespace shell
