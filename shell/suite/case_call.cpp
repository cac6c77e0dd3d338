#include "shell/suite/case_call.h"

#include <algorithm>

#include "shell/app/command_line.h"
#include "shell/app/params_json.h"
#include "shell/cli/call_arguments.h"

namespace shell::suite {

namespace {

namespace p = dataquery::parameters;

constexpr std::string_view paramsName = "params";

bool isVariableCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Calls `found` with each `${name}` of the text: its offset, its length and the name.
template <typename Found>
void scanVariables(const std::string& text, Found found) {
    for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at)) {
        std::size_t end = at + 2;
        while (end < text.size() && isVariableCharacter(text[end])) ++end;
        if (end < text.size() && text[end] == '}' && end > at + 2) {
            found(at, end + 1 - at, text.substr(at + 2, end - at - 2));
            at = end + 1;
        } else {
            at += 2;
        }
    }
}

std::string substituted(const std::string& text, const VariableLookup& variables) {
    std::string result;
    std::size_t copied = 0;
    scanVariables(text, [&](std::size_t at, std::size_t length, const std::string& name) {
        const std::optional<std::string> value = variables(name);
        if (!value) throw CaseCallError("the variable " + name + " has no value");
        result.append(text, copied, at - copied);
        result += *value;
        copied = at + length;
    });
    result.append(text, copied);
    return result;
}

const CallOptionDescription* optionNamed(const std::vector<CallOptionDescription>& options,
                                         const std::string& name) {
    for (const CallOptionDescription& option : options) {
        if (option.name == "--" + name) return &option;
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> variablesIn(const std::string& text) {
    std::vector<std::string> names;
    scanVariables(
        text, [&](std::size_t, std::size_t, const std::string& name) { names.push_back(name); });
    return names;
}

bool isArgumentName(const std::string& name) {
    return name == paramsName || optionNamed(parameterOptionDescriptions(), name) != nullptr;
}

CaseCall makeCaseCall(dataquery::Operation operation, const Arguments& arguments,
                      const Arguments* row, const VariableLookup& variables,
                      const std::string& browserSetting) {
    Arguments all = arguments;
    if (row != nullptr) {
        for (const Argument& each : *row) {
            const auto same = std::find_if(all.begin(), all.end(),
                                           [&](const Argument& a) { return a.name == each.name; });
            if (same != all.end()) {
                *same = each;
            } else {
                all.push_back(each);
            }
        }
    }

    static const std::vector<CallOptionDescription> options = parameterOptionDescriptions();
    QStringList commandLine{QString::fromStdString(operationName(operation))};
    std::optional<std::string> paramsText;
    for (const Argument& argument : all) {
        const std::string value = substituted(argument.text, variables);
        if (argument.name == paramsName) {
            paramsText = value;
            continue;
        }
        const CallOptionDescription* option = optionNamed(options, argument.name);
        if (option == nullptr) throw CaseCallError("unknown argument " + argument.name);
        const QString name = QString::fromStdString(option->name);
        if (option->placeholder.empty()) {
            if (value != "true" && value != "false") {
                throw CaseCallError(argument.name + " takes true or false, not '" + value + "'");
            }
            if (value == "true") commandLine << name;
        } else {
            commandLine << name << QString::fromStdString(value);
        }
    }

    CaseCall result;
    try {
        CallArguments parsed = parseCallArguments(commandLine);
        if (paramsText) {
            if (!dataquery::takes(operation, p::params)) {
                throw CaseCallError("params does not apply to " + operationName(operation));
            }
            parsed.call.set(p::params, *paramsText);
        }
        completeCall(parsed, browserSetting);
        result.params = callParams(parsed);
        result.call = parsed.call;
    } catch (const CommandLineError& error) {
        // The command line's own words name options with "--"; a suite names arguments.
        std::string message = error.what();
        for (std::size_t at = message.find("--"); at != std::string::npos;
             at = message.find("--", at + 1)) {
            if (at == 0 || message[at - 1] == ' ') message.erase(at, 2);
        }
        throw CaseCallError(message);
    } catch (const ParamsJsonError& error) {
        throw CaseCallError(std::string("params: ") + error.what());
    }
    return result;
}

}  // namespace shell::suite
