// `dataquery-client call OPERATION [options]`: one call of any operation, its result
// printed as a table or as JSON, and on request the exchange as it travelled.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include <QStringList>

#include "shell/app/call_arguments.h"
#include "shell/app/settings.h"

namespace shell {

// What a call's command line asks for.
struct CallArguments : CallRequest {
    std::optional<std::string> json;  // --json: the report's path, "-" standard output
    bool trace = false;               // --trace
    bool failUnsuccessful = false;    // --fail-unsuccessful
    // The settings options given, each password as read from its file.
    SettingsValues settings;
};

// Parses what follows "call". Raises CommandLineError naming the culprit.
CallArguments parseCallArguments(const QStringList& arguments);

// `arguments` are those after "call". The result goes to `out`; the trace, errors and
// usage problems to `err`. Exit codes as call's help says.
int runCallCommand(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace shell
