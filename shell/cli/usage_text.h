// The help of each command and what is said about a command line it refuses, made from its row.
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "shell/cli/command_table.h"

namespace shell {

// The command's --help: its usage lines, description, options (its own, the settings options
// it takes, --help) and notes; the program's also lists every command.
QString usageText(const CommandRow& command);
// What a refused command line gets on standard error: the message, then where to read more.
QString badUsageText(const CommandRow& command, const std::string& message);
// One help line: the option and its placeholder in a column, then the text.
QString optionHelpLine(std::string_view option, std::string_view placeholder,
                       std::string_view help);

}  // namespace shell
