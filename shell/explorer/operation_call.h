// One call the explorer makes: an operation and a value for every parameter any operation
// takes. Switching operations keeps the values; only those the operation takes are sent.
// Which value belongs to which parameter follows the service's operation table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dataquery/contract.h"
#include "dataquery/records.h"
#include "soap/call_context.h"

namespace shell {

struct OperationCall {
    dataquery::Operation operation = dataquery::Operation::first;
    std::string queryName;
    // The whole DataQueryParams record as JSON, as `call --params` reads it; firm and
    // period as the test action sends them with `first`.
    std::string paramsJson = "{\n  \"firm\": 1,\n  \"period\": 1\n}";
    std::int32_t maxCount = 10;
    bool reverse = false;
    std::int32_t refPrimaryKey = 0;
    std::int32_t searchComparison = 0;  // 0 '>', 1 '>=', 2 '=', 3 '<=', 4 '<'
    std::string browserName;
    std::int32_t firm = 1;  // as in the params record
    std::int32_t period = 1;
    std::string language;

    bool operator==(const OperationCall&) const = default;
};

// Where the value of a parameter is kept, by the parameter's name.
struct CallField {
    const soap::ParameterInfo* parameter;
    std::variant<std::string OperationCall::*, std::int32_t OperationCall::*, bool OperationCall::*>
        field;
};
// Every parameter of the service once, in the order the operations declare them.
std::span<const CallField> callFields();
// The field of that parameter name; null for a name the service does not have.
const CallField* callField(std::string_view parameterName);

bool takesParameter(dataquery::Operation operation, std::string_view parameterName);

// The operation's arguments in declared order. The texts and `params` (the record the
// JSON describes) are referred to, not copied: both must outlive the values.
std::vector<soap::Value> argumentValues(const OperationCall& call,
                                        const dataquery::DataQueryParams& params);

// The arguments the operation takes as "name=value" pairs, for the history.
std::string argumentSummary(const OperationCall& call);

// The comparison codes as the form shows them, by code.
std::span<const std::string_view> comparisonSymbols();

enum class PageStep { first, previous, next, last };

// The call a paging button makes after `shown` brought `page`: first, previous, next or
// last of the same query with the same params, page size and direction (select pages
// forward); previous and next take the first and the last row's key as the reference.
// None when `shown` pages no query, and for previous and next of a page without rows.
std::optional<OperationCall> pageCall(PageStep step, const OperationCall& shown,
                                      const dataquery::DataQueryResult& page);

}  // namespace shell
