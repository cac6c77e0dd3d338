#include "shell/explorer/operation_call.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/explorer/page_edges.h"
#include "soap/property_visitor.h"

namespace shell {

using dataquery::Operation;
namespace p = dataquery::parameters;

namespace {

const CallField fields[] = {
    {&p::queryName, &OperationCall::queryName},
    {&p::params, &OperationCall::paramsJson},
    {&p::maxCount, &OperationCall::maxCount},
    {&p::reverse, &OperationCall::reverse},
    {&p::refPrimaryKey, &OperationCall::refPrimaryKey},
    {&p::searchComparison, &OperationCall::searchComparison},
    {&p::browserName, &OperationCall::browserName},
    {&p::firm, &OperationCall::firm},
    {&p::period, &OperationCall::period},
    {&p::language, &OperationCall::language},
};

const std::string_view comparisons[] = {">", ">=", "=", "<=", "<"};

}  // namespace

std::span<const CallField> callFields() {
    return fields;
}

const CallField* callField(std::string_view parameterName) {
    for (const CallField& field : fields) {
        if (field.parameter->name == parameterName) return &field;
    }
    return nullptr;
}

bool takesParameter(Operation operation, std::string_view parameterName) {
    const auto& parameters = dataquery::operationInfo(operation).parameters;
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const soap::ParameterInfo& q) { return q.name == parameterName; });
}

std::vector<soap::Value> argumentValues(const OperationCall& call,
                                        const dataquery::DataQueryParams& params) {
    std::vector<soap::Value> values;
    for (const soap::ParameterInfo& parameter :
         dataquery::operationInfo(call.operation).parameters) {
        if (parameter.type->isRecord()) {
            values.emplace_back(static_cast<const soap::Remotable*>(&params));
            continue;
        }
        const CallField* field = callField(parameter.name);
        if (field == nullptr) {
            throw std::invalid_argument("no value for the parameter " +
                                        std::string(parameter.name));
        }
        values.push_back(
            std::visit(soap::Overloaded{
                           [&](std::string OperationCall::*f) -> soap::Value {
                               return std::string_view(call.*f);
                           },
                           [&](std::int32_t OperationCall::*f) -> soap::Value { return call.*f; },
                           [&](bool OperationCall::*f) -> soap::Value { return call.*f; },
                       },
                       field->field));
    }
    return values;
}

std::string argumentSummary(const OperationCall& call) {
    std::string text;
    for (const soap::ParameterInfo& parameter :
         dataquery::operationInfo(call.operation).parameters) {
        const CallField* field = callField(parameter.name);
        if (field == nullptr) continue;
        std::string value = std::visit(
            soap::Overloaded{
                [&](std::string OperationCall::*f) { return call.*f; },
                [&](std::int32_t OperationCall::*f) {
                    if (f == &OperationCall::searchComparison && call.*f >= 0 &&
                        call.*f < static_cast<std::int32_t>(std::size(comparisons))) {
                        return std::string(comparisons[call.*f]);
                    }
                    return std::to_string(call.*f);
                },
                [&](bool OperationCall::*f) { return std::string(call.*f ? "true" : "false"); },
            },
            field->field);
        if (parameter.type->isRecord()) {
            // The record on one line, shortened: the history is a list, not an editor.
            const auto json = nlohmann::ordered_json::parse(value, nullptr, false);
            if (!json.is_discarded()) value = json.dump();
            std::replace_if(
                value.begin(), value.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
            if (value.size() > 60) value = value.substr(0, 57) + "...";
        }
        if (!text.empty()) text += ", ";
        text += std::string(parameter.name) + "=" + value;
    }
    return text;
}

std::span<const std::string_view> comparisonSymbols() {
    return comparisons;
}

std::optional<OperationCall> pageCall(PageStep step, const OperationCall& shown,
                                      const dataquery::DataQueryResult& page) {
    if (!takesParameter(shown.operation, p::queryName.name) ||
        !takesParameter(shown.operation, p::maxCount.name)) {
        return std::nullopt;
    }
    OperationCall call = shown;
    // The direction the page was read in: an operation without reverse reads forward.
    call.reverse = takesParameter(shown.operation, p::reverse.name) && shown.reverse;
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
            call.refPrimaryKey = edge->primaryKey;
            return call;
        }
    }
    return std::nullopt;
}

}  // namespace shell
