// The arguments of `dataquery-client call OPERATION`: which operation, its parameters,
// the settings and how the outcome is shown. Which option fills which parameter, and so
// which options an operation takes, follows the service's operation table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "dataquery/contract.h"
#include "dataquery/records.h"
#include "shell/app/settings.h"
#include "soap/call_context.h"

namespace shell {

struct CallArguments {
    dataquery::Operation operation = dataquery::Operation::test;
    bool help = false;
    // The settings options given (any row of the settings table), each password as read
    // from its file.
    SettingsValues settings;

    std::optional<std::string> queryName;          // --query; default: the BrowserName setting
    std::int32_t maxCount = 10;                    // --max
    bool reverse = false;                          // --reverse
    std::optional<std::int32_t> refPrimaryKey;     // --ref
    std::optional<std::int32_t> searchComparison;  // --comparison
    std::optional<std::int32_t> firm;              // --firm
    std::optional<std::int32_t> period;            // --period
    std::string language;                          // --language
    std::optional<std::string> browserName;  // --browser-name; default: the BrowserName setting
    std::optional<std::string> paramsFile;   // --params

    bool json = false;   // --json
    bool trace = false;  // --trace
};

// Parses what follows "call": the operation name, then options in any order.
// Raises CommandLineError naming the culprit for an unknown or missing operation, an
// unknown option, an option the operation does not take, a missing value, a bad number
// or a missing required argument (--ref of next, previous and search; --comparison of
// search). `--help` alone needs no operation.
CallArguments parseCallArguments(const QStringList& arguments);

// The operation's name as the service knows it.
std::string operationName(dataquery::Operation operation);

// Sets the properties of the params record that options name (--firm, --period) for an
// operation that takes the record; they override what --params said.
void applyParamsOptions(const CallArguments& call, dataquery::DataQueryParams& params);

// The operation's arguments in declared order. The texts and the record are referred to,
// not copied: `call`, `browserSetting` and `params` must outlive the values.
std::vector<soap::Value> callArgumentValues(const CallArguments& call,
                                            const std::string& browserSetting,
                                            const dataquery::DataQueryParams& params);

// An option of the call command and the operations it applies to.
struct CallOptionDescription {
    std::string name;
    std::string placeholder;  // "FILE" for a file; empty for an option without value
    std::vector<dataquery::Operation> operations;
};
// Every option of the call command: those that fill parameters, the call's own and the
// settings options.
std::vector<CallOptionDescription> callOptionDescriptions();

// The usage text of the call command.
QString callUsageText();

}  // namespace shell
