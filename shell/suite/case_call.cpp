/*
 * Turns a suite case's arguments into a call and its parameter record. makeCaseCall lays the data
 * row over the case's arguments, fills in the variables and passes each argument to a CallBuilder.
 * Finding and replacing variables share scanVariables, so both agree on what counts as one.
 */
#include "shell/suite/case_call.h"

#include <algorithm>

#include "shell/app/call_arguments.h"
#include "shell/app/params_json.h"

namespace shell::suite {

namespace {

bool isVariableCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Calls `found` with each `${name}` of the text: its offset, its length and the name.
template <typename Found>
void scanVariables(const std::string& text, Found found) {
    // In "a${id}b" the match is at offset 1, length 5, name "id", and the search goes on at offset
    // 6.
    for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at)) {
        std::size_t end = at + 2;
        while (end < text.size() && isVariableCharacter(text[end])) ++end;
        if (end < text.size() && text[end] == '}' && end > at + 2) {
            found(at, end + 1 - at, text.substr(at + 2, end - at - 2));
            at = end + 1;
        } else {
            // Malformed text such as "${}" stays as it is. Only the "${" is skipped, so "${a${b}"
            // still finds b.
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
        // The value is appended without being scanned, so a "${x}" inside it stays literal.
        result += *value;
        copied = at + length;
    });
    result.append(text, copied);
    return result;
}

}  // namespace

// Names come in order of appearance, repeats included.
std::vector<std::string> variablesIn(const std::string& text) {
    std::vector<std::string> names;
    scanVariables(
        text, [&](std::size_t, std::size_t, const std::string& name) { names.push_back(name); });
    return names;
}

bool isArgumentName(const std::string& name) {
    return findCallArgument(name) != nullptr;
}

CaseCall makeCaseCall(dataquery::Operation operation, const Arguments& arguments,
                      const Arguments* row, const VariableLookup& variables,
                      const std::string& browserSetting) {
    // The row is merged before substitution, so variables in an argument it replaces are not
    // looked up and cannot fail the case.
    Arguments all = arguments;
    if (row != nullptr) {
        for (const Argument& each : *row) {
            const auto same = std::find_if(all.begin(), all.end(),
                                           [&](const Argument& a) { return a.name == each.name; });
            // A row value replaces the first argument of the same name in its place; a new name
            // goes to the end.
            if (same != all.end()) {
                *same = each;
            } else {
                all.push_back(each);
            }
        }
    }

    CaseCall result;
    try {
        CallBuilder builder(operation, CallSource::suite);
        for (const Argument& argument : all) {
            const CallArgument* known = findCallArgument(argument.name);
            if (known == nullptr) throw CaseCallError("unknown argument " + argument.name);
            builder.set(*known, substituted(argument.text, variables));
        }
        CallRequest request = builder.finish();
        request.complete(browserSetting);
        result.params = request.paramsRecord();
        result.call = request.call;
    } catch (const CallArgumentError& error) {
        // Callers get the builder's and the record's errors as CaseCallError, with the message
        // kept.
        throw CaseCallError(error.what());
    } catch (const ParamsJsonError& error) {
        throw CaseCallError(error.what());
    }
    return result;
}

}  // namespace shell::suite
