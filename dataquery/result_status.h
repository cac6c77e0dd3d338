// What any of the service's three results says of itself, read without knowing which
// one it is: whether it succeeded, its error message, and its rows, its count or the
// browser's description. Every consumer reads a result through this.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dataquery/records.h"

namespace dataquery {

struct ResultStatus {
    bool successful = false;
    std::string_view errorMessage;  // refers into the result
    // One of the three, by the result's class.
    const DataQueryResult* rows = nullptr;
    std::optional<std::int32_t> count;
    const DataQueryBrowserInfo* description = nullptr;
};

// None for no result and for a record that is none of the three.
std::optional<ResultStatus> statusOf(const soap::Remotable* result);

}  // namespace dataquery
