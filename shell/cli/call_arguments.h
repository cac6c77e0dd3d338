// The arguments of `dataquery-client call OPERATION`: the call (dataquery::Call), the
// settings and how the outcome is shown. One option row per parameter of the service says
// which option fills it, so which options an operation takes follows the operation table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "dataquery/call.h"
#include "dataquery/records.h"
#include "shell/app/settings.h"

namespace shell {

struct CallArguments {
    // The operation and its values; what no option gives keeps the call's defaults.
    dataquery::Call call;
    bool help = false;
    // The settings options given (any row of the settings table), each password as read
    // from its file.
    SettingsValues settings;
    // The parameters an option gave: the query and browser names not given are the
    // BrowserName setting, and --firm and --period override the record only when given.
    std::vector<const soap::ParameterInfo*> given;
    std::optional<std::string> paramsFile;  // --params: the record's text comes from there

    bool json = false;   // --json
    bool trace = false;  // --trace

    bool gave(const soap::ParameterInfo& parameter) const;
};

// Parses what follows "call": the operation name, then options in any order.
// Raises CommandLineError naming the culprit for an unknown or missing operation, an
// unknown option, an option the operation does not take, a missing value, a bad number
// or a missing required argument (--ref of next, previous and search; --comparison of
// search). `--help` alone needs no operation.
CallArguments parseCallArguments(const QStringList& arguments);

// The operation's name as the service knows it.
std::string operationName(dataquery::Operation operation);

// Completes the call from the settings: the query and browser names no option gave are
// the browser setting.
void completeCall(CallArguments& arguments, const std::string& browserSetting);

// The params record the call sends: the --params file's text or the default one, then
// what --firm and --period say over it. Raises ParamsJsonError naming the file.
dataquery::DataQueryParams callParams(CallArguments& arguments);

// An option of the call command and the operations it applies to.
struct CallOptionDescription {
    std::string name;
    std::string placeholder;  // "FILE" for a file; empty for an option without value
    std::vector<dataquery::Operation> operations;
};
// The option that fills the parameter ("--max" for maxCount), when one does.
std::optional<std::string> parameterOptionName(const soap::ParameterInfo& parameter);
// The options that fill parameters, in the order the help lists them.
std::vector<CallOptionDescription> parameterOptionDescriptions();
// Every option of the call command: those that fill parameters, the call's own and the
// settings options.
std::vector<CallOptionDescription> callOptionDescriptions();

// The usage text of the call command.
QString callUsageText();

}  // namespace shell
