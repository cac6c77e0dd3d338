/*
 * Turns a result of unknown class into a ResultStatus by trying the three result classes in turn
 * with dynamic_cast.
 */
#include "dataquery/result_status.h"

namespace dataquery {

std::optional<ResultStatus> statusOf(const soap::Remotable* result) {
    // A null result fails all three casts, since dynamic_cast of null gives null, and so ends at
    // nullopt.
    if (const auto* rows = dynamic_cast<const DataQueryResult*>(result)) {
        return ResultStatus{rows->successful, rows->errorMessage, rows, std::nullopt, nullptr};
    }
    if (const auto* count = dynamic_cast<const DataQueryCountResult*>(result)) {
        return ResultStatus{count->successful, count->errorMessage, nullptr, count->rowCount,
                            nullptr};
    }
    if (const auto* info = dynamic_cast<const DataQueryBrowserInfo*>(result)) {
        return ResultStatus{info->successful, info->errorMessage, nullptr, std::nullopt, info};
    }
    return std::nullopt;
}

}  // namespace dataquery
