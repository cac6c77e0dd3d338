// One call of the service: the operation and a value for every parameter the service
// has, whether this operation takes it or not, so that switching operations keeps the
// values. Every mode builds its calls from here: the command line's options, the
// explorer's form and its remembered call all read and write these values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "dataquery/contract.h"
#include "soap/call_context.h"

namespace dataquery {

namespace parameters {
// Every parameter of the service once, in the order the operations declare them.
inline constexpr const soap::ParameterInfo* all[] = {
    &queryName,        &params,      &maxCount, &reverse, &refPrimaryKey,
    &searchComparison, &browserName, &firm,     &period,  &language};
}  // namespace parameters

// Whether the operation declares the parameter.
bool takes(Operation operation, const soap::ParameterInfo& parameter);

// A text, a number or a flag, by the parameter's kind. The params record is held as the
// JSON text that describes it (as the explorer's editor and `call --params` hold it).
using ArgumentValue = std::variant<std::string, std::int32_t, bool>;

// What a call sends when nothing else is said: the params record names firm 1 and
// period 1, the firm and period the test action sends, and getBrowserQueryInfo asks
// for the same ones; pages of 10 rows, forward.
inline constexpr std::int32_t defaultFirm = 1;
inline constexpr std::int32_t defaultPeriod = 1;
inline constexpr std::int32_t defaultMaxCount = 10;
std::string defaultParamsText();

class Call {
public:
    explicit Call(Operation operation = Operation::first);
    // Every value zero, false or empty: what a request that names no parameter says.
    static Call blank(Operation operation);

    Operation operation;

    // A parameter the service does not have, or a value of the wrong kind, raises
    // std::invalid_argument.
    const ArgumentValue& value(const soap::ParameterInfo& parameter) const;
    void set(const soap::ParameterInfo& parameter, ArgumentValue value);
    const std::string& text(const soap::ParameterInfo& parameter) const;
    std::int32_t number(const soap::ParameterInfo& parameter) const;
    bool flag(const soap::ParameterInfo& parameter) const;

    bool operator==(const Call&) const = default;

private:
    std::array<ArgumentValue, std::size(parameters::all)> values_;
};

// The kind of value the parameter holds: a default-made ArgumentValue of that kind.
ArgumentValue emptyValueOf(const soap::ParameterInfo& parameter);

// The operation's arguments in declared order; the record parameter passes `params`
// (the record its text describes). The texts and the record are referred to, not
// copied: `call` and `params` must outlive the values.
std::vector<soap::Value> argumentValues(const Call& call, const DataQueryParams& params);

}  // namespace dataquery
