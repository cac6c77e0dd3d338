/*
 * Writes a call and its outcome as the YAML lines of a suite case. caseText lays out name, call,
 * arguments and expectations in that order, and free text goes through yamlQuoted on the way.
 * newCaseName searches the suite for the very name line caseText writes, so the two must keep the
 * same form. withCase only joins text: nothing here parses YAML.
 */
#include "shell/suite/case_text.h"

#include <cstdio>

#include "dataquery/result_status.h"
#include "shell/app/call_arguments.h"

namespace shell::suite {

namespace {

namespace p = dataquery::parameters;

// The argument's name in a suite.
std::optional<std::string> argumentName(const soap::ParameterInfo& parameter) {
    const CallArgument* argument = callArgumentFor(parameter);
    if (argument == nullptr) return std::nullopt;
    return std::string(argument->name);
}

// Numbers and booleans go out bare; everything else is quoted, so a text such as 12 or true stays
// a string when the suite is read.
std::string valueText(const dataquery::Call& call, const soap::ParameterInfo& parameter) {
    switch (parameter.type->kind) {
        case soap::TypeKind::Integer:
            return std::to_string(call.number(parameter));
        case soap::TypeKind::Boolean:
            return call.flag(parameter) ? "true" : "false";
        default:
            return yamlQuoted(call.text(parameter));
    }
}

std::string keyList(const dataquery::DataQueryResult& page) {
    std::string text = "[";
    bool first = true;
    for (const auto& row : page.rows) {
        // Null rows are skipped, which is why `first` and not an index decides on the comma: keys
        // 3 and 5 around a null row give [3, 5].
        if (!row) continue;
        text += (first ? "" : ", ") + std::to_string(row->primaryKey);
        first = false;
    }
    return text + "]";
}

std::string expectations(const CallOutcome& outcome) {
    // A fault stands alone: the result is not looked at.
    if (outcome.fault) return "    expect: {fault: " + yamlQuoted(*outcome.fault) + "}\n";
    const auto status = dataquery::statusOf(outcome.result);
    if (!status) return {};
    std::string text = "    expect: {successful: ";
    text += status->successful ? "true" : "false";
    if (!status->successful) text += ", error: " + yamlQuoted(std::string(status->errorMessage));
    if (status->rows != nullptr) {
        std::size_t rows = 0;
        // Counts as keyList does, without null rows, so the two expectations agree.
        for (const auto& row : status->rows->rows) rows += row ? 1 : 0;
        text += ", rows: " + std::to_string(rows);
        // 100 rows still list their keys, 101 give the count alone, and none gives "rows: 0"
        // without keys.
        if (rows > 0 && rows <= maxSavedKeys) text += ", keys: " + keyList(*status->rows);
    }
    if (status->count) text += ", count: " + std::to_string(*status->count);
    return text + "}\n";
}

}  // namespace

std::string yamlQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative and be
        // escaped as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            // A line break becomes \x0a, so the scalar stays on one line, as the search in
            // newCaseName needs.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string caseText(const std::string& name, const dataquery::Call& call,
                     const CallOutcome& outcome) {
    std::string text = "  - name: " + yamlQuoted(name) + "\n";
    text += "    call: " + operationName(call.operation) + "\n";
    std::string arguments;
    const std::string defaultParams = dataquery::defaultParamsText();
    for (const soap::ParameterInfo& parameter :
         dataquery::operationInfo(call.operation).parameters) {
        const std::optional<std::string> name = argumentName(parameter);
        if (!name) continue;
        // Params equal to the default text are left out of the case.
        if (parameter.name == p::params.name && call.text(p::params) == defaultParams) continue;
        arguments += (arguments.empty() ? "" : ", ") + *name + ": " + valueText(call, parameter);
    }
    if (!arguments.empty()) text += "    args: {" + arguments + "}\n";
    return text + expectations(outcome);
}

std::string newCaseName(const std::string& suiteText, const dataquery::Call& call) {
    std::string base = operationName(call.operation);
    // The query's name is preferred; an empty one falls back to the browser's name, if the
    // operation takes one.
    if (dataquery::takes(call.operation, p::queryName) && !call.text(p::queryName).empty()) {
        base += " " + call.text(p::queryName);
    } else if (dataquery::takes(call.operation, p::browserName)) {
        base += " " + call.text(p::browserName);
    }
    std::string name = base;
    // The closing quote and line break are part of the search, so "first A" is not found in "first
    // A (2)".
    for (int n = 2; suiteText.find("- name: " + yamlQuoted(name) + "\n") != std::string::npos;
         ++n) {
        name = base + " (" + std::to_string(n) + ")";
    }
    return name;
}

std::string withCase(const std::string& suiteText, const std::string& suiteName,
                     const std::string& caseLines) {
    std::string text = suiteText;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        text = "name: " + yamlQuoted(suiteName) + "\ncases:\n";
    } else if (text.back() != '\n') {
        // Without this the case's first line would run on from the suite's last. The case lands at
        // the very end, so the cases list must be the last thing in the text.
        text += '\n';
    }
    return text + caseLines;
}

}  // namespace shell::suite
