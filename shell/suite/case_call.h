// The call a case makes: its arguments (and a data row's over them), with the variables
// earlier cases saved put in for `${name}`, read as `call`'s options read them, so a
// suite's case and a command line take the same values and refuse the same mistakes.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "shell/suite/suite_model.h"

namespace shell::suite {

// An argument that no call can take; the message names it.
class CaseCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A variable's value by name; none when no case has saved it.
using VariableLookup = std::function<std::optional<std::string>(const std::string&)>;

struct CaseCall {
    dataquery::Call call;
    dataquery::DataQueryParams params;
};

// `row`, when given, overrides the case's arguments of the same name. Names the query and
// browser of a call that gives neither after `browserSetting`. Raises CaseCallError.
CaseCall makeCaseCall(dataquery::Operation operation, const Arguments& arguments,
                      const Arguments* row, const VariableLookup& variables,
                      const std::string& browserSetting);

// The names of the variables `${name}` in the text refers to, in order.
std::vector<std::string> variablesIn(const std::string& text);

// Whether the name is one `call` has an option for (without "--"), params included.
bool isArgumentName(const std::string& name);

}  // namespace shell::suite
