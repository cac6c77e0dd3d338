/*
 * Derives two things from a call: a one-line summary of its arguments and the call for another
 * page of the same query. The summary follows the parameters the operation declares, each turned
 * into text by valueText; pageCall copies the shown call and changes only its operation, direction
 * and reference key, so the other arguments carry over.
 */
#include "shell/explorer/operation_call.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shell/app/page_edges.h"
#include "soap/property_visitor.h"

namespace shell {

using dataquery::Operation;
namespace p = dataquery::parameters;

namespace {

// The position is the code: 0 is ">", 4 is "<". valueText and the form's list both index by it, so
// reordering changes what a code means.
const std::string_view comparisons[] = {">", ">=", "=", "<=", "<"};

std::string valueText(const dataquery::Call& call, const soap::ParameterInfo& parameter) {
    if (parameter.name == p::searchComparison.name) {
        const std::int32_t code = call.number(parameter);
        // A code outside 0 to 4 falls through and shows as its number.
        if (code >= 0 && code < static_cast<std::int32_t>(std::size(comparisons))) {
            return std::string(comparisons[code]);
        }
    }
    std::string value =
        std::visit(soap::Overloaded{
                       [](const std::string& text) { return text; },
                       [](std::int32_t number) { return std::to_string(number); },
                       [](bool flag) { return std::string(flag ? "true" : "false"); },
                   },
                   call.value(parameter));
    if (parameter.type->isRecord()) {
        // The record on one line, shortened: the history is a list, not an editor.
        const auto json = nlohmann::ordered_json::parse(value, nullptr, false);
        // The parse does not throw: text that is no valid JSON stays as it was, and the
        // replacement below then flattens its line breaks.
        if (!json.is_discarded()) value = json.dump();
        std::replace_if(
            value.begin(), value.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        // 61 bytes become 57 and three dots, 60 in all.
        if (value.size() > 60) value = value.substr(0, 57) + "...";
    }
    return value;
}

}  // namespace

std::string argumentSummary(const dataquery::Call& call) {
    std::string text;
    for (const soap::ParameterInfo& parameter :
         dataquery::operationInfo(call.operation).parameters) {
        if (!text.empty()) text += ", ";
        text += std::string(parameter.name) + "=" + valueText(call, parameter);
    }
    return text;
}

std::span<const std::string_view> comparisonSymbols() {
    return comparisons;
}

std::optional<dataquery::Call> pageCall(PageStep step, const dataquery::Call& shown,
                                        const dataquery::DataQueryResult& page) {
    if (!dataquery::takes(shown.operation, p::queryName) ||
        !dataquery::takes(shown.operation, p::maxCount)) {
        return std::nullopt;
    }
    dataquery::Call call = shown;
    // The direction the page was read in: an operation without reverse reads forward.
    call.set(p::reverse, dataquery::takes(shown.operation, p::reverse) && shown.flag(p::reverse));
    switch (step) {
        case PageStep::first:
            call.operation = Operation::first;
            return call;
        case PageStep::last:
            call.operation = Operation::last;
            return call;
        case PageStep::previous:
        case PageStep::next: {
            const dataquery::DataQueryResultRow* edge = pageEdgeRow(page, step == PageStep::next);
            if (edge == nullptr) return std::nullopt;
            call.operation = step == PageStep::next ? Operation::next : Operation::previous;
            call.set(p::refPrimaryKey, edge->primaryKey);
            return call;
        }
    }
    // Reached only by a value outside the enumeration; each named step returns above.
    return std::nullopt;
}

}  // namespace shell
