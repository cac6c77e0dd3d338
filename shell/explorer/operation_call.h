// What the explorer does with a call (dataquery::Call) beyond sending it: the history's
// one-line summary of its arguments, the comparison codes by their symbols, and the call
// a paging button makes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dataquery/call.h"
#include "dataquery/records.h"

namespace shell {

// The arguments the operation takes as "name=value" pairs, for the history.
std::string argumentSummary(const dataquery::Call& call);

// The comparison codes as the form shows them, by code.
std::span<const std::string_view> comparisonSymbols();

enum class PageStep { first, previous, next, last };

// The call a paging button makes after `shown` brought `page`: first, previous, next or
// last of the same query with the same params, page size and direction (select pages
// forward); previous and next take the first and the last row's key as the reference.
// None when `shown` pages no query, and for previous and next of a page without rows.
std::optional<dataquery::Call> pageCall(PageStep step, const dataquery::Call& shown,
                                        const dataquery::DataQueryResult& page);

}  // namespace shell
