/*
 * Holds the arguments of one service call and turns them into the list of values for its
 * operation. A Call keeps slots in the order of parameters::all, whatever the operation, and finds
 * one by the parameter's name. The kind of value in a slot is fixed at construction, and set() and
 * the typed readers throw std::invalid_argument on another kind. argumentValues then picks, in
 * declared order, just the parameters the operation has.
 */
#include "dataquery/call.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <type_traits>

namespace dataquery {

namespace {

// The position in parameters::all is also the slot in values_; matching by name lets a copy of a
// ParameterInfo find it too.
std::size_t indexOf(const soap::ParameterInfo& parameter) {
    const auto found =
        std::find_if(std::begin(parameters::all), std::end(parameters::all),
                     [&](const soap::ParameterInfo* p) { return p->name == parameter.name; });
    if (found == std::end(parameters::all)) {
        throw std::invalid_argument("the service has no parameter " + std::string(parameter.name));
    }
    return static_cast<std::size_t>(found - std::begin(parameters::all));
}

template <class T>
const T& held(const ArgumentValue& value, const soap::ParameterInfo& parameter) {
    const T* found = std::get_if<T>(&value);
    if (found == nullptr) {
        throw std::invalid_argument("the parameter " + std::string(parameter.name) +
                                    " holds another kind of value");
    }
    return *found;
}

}  // namespace

bool takes(Operation operation, const soap::ParameterInfo& parameter) {
    const auto& declared = operationInfo(operation).parameters;
    return std::any_of(declared.begin(), declared.end(),
                       [&](const soap::ParameterInfo& p) { return p.name == parameter.name; });
}

std::string defaultParamsText() {
    return "{\n  \"" + std::string(parameters::firm.name) + "\": " + std::to_string(defaultFirm) +
           ",\n  \"" + std::string(parameters::period.name) +
           "\": " + std::to_string(defaultPeriod) + "\n}";
}

ArgumentValue emptyValueOf(const soap::ParameterInfo& parameter) {
    switch (parameter.type->kind) {
        case soap::TypeKind::Integer:
            return std::int32_t{0};
        case soap::TypeKind::Boolean:
            return false;
        // Records and arrays are held as text, like plain text, so their empty value is the empty
        // string.
        case soap::TypeKind::Text:
        case soap::TypeKind::Record:
        case soap::TypeKind::Array:
            break;
    }
    return std::string();
}

Call::Call(Operation operation) : operation(operation) {
    // set() refuses a value of another kind than the slot holds, so every slot gets its kind
    // before the defaults go in.
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = emptyValueOf(*parameters::all[i]);
    set(parameters::params, defaultParamsText());
    set(parameters::maxCount, defaultMaxCount);
    set(parameters::firm, defaultFirm);
    set(parameters::period, defaultPeriod);
}

Call Call::blank(Operation operation) {
    Call call(operation);
    // Clears the defaults the constructor has just set, leaving 0, false or empty text by kind.
    for (std::size_t i = 0; i < call.values_.size(); ++i) {
        call.values_[i] = emptyValueOf(*parameters::all[i]);
    }
    return call;
}

const ArgumentValue& Call::value(const soap::ParameterInfo& parameter) const {
    return values_[indexOf(parameter)];
}

void Call::set(const soap::ParameterInfo& parameter, ArgumentValue value) {
    ArgumentValue& slot = values_[indexOf(parameter)];
    if (slot.index() != value.index()) {
        throw std::invalid_argument("the parameter " + std::string(parameter.name) +
                                    " holds another kind of value");
    }
    slot = std::move(value);
}

const std::string& Call::text(const soap::ParameterInfo& parameter) const {
    return held<std::string>(value(parameter), parameter);
}

std::int32_t Call::number(const soap::ParameterInfo& parameter) const {
    return held<std::int32_t>(value(parameter), parameter);
}

bool Call::flag(const soap::ParameterInfo& parameter) const {
    return held<bool>(value(parameter), parameter);
}

std::vector<soap::Value> argumentValues(const Call& call, const DataQueryParams& params) {
    std::vector<soap::Value> values;
    for (const soap::ParameterInfo& parameter : operationInfo(call.operation).parameters) {
        // The text the call holds for a record is not read here; params takes its place, so the
        // caller must have filled it.
        if (parameter.type->isRecord()) {
            values.emplace_back(static_cast<const soap::Remotable*>(&params));
            continue;
        }
        std::visit(
            [&](const auto& v) {
                // Text is passed as a view of the call's own string, and numbers and flags as they
                // are, so keep the call alive while the values are used.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                    values.emplace_back(std::string_view(v));
                } else {
                    values.emplace_back(v);
                }
            },
            call.value(parameter));
    }
    return values;
}

}  // namespace dataquery
