// The options that set a call's arguments ("--max N"), one row per argument of the call
// argument table, read into a call through a CallBuilder: used by call and diff.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/app/call_arguments.h"
#include "shell/cli/argument_parser.h"

namespace shell {

// An option row for each call argument.
std::vector<OptionRow> callArgumentRows();
// The operation of that name. Raises CommandLineError for none or an unknown one.
dataquery::Operation operationNamed(const std::optional<std::string>& name);
// The call the parsed options describe for the operation: the arguments the options give,
// checked. Raises CommandLineError naming the option.
CallRequest callFromOptions(dataquery::Operation operation, const ParsedArguments& arguments);
// The operations, each with the options it takes, for a help text.
std::string operationsHelp();

}  // namespace shell
