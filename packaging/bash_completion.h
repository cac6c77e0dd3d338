// The bash completion script of a program with global options and one command whose
// operations each take their own options. It knows nothing of where the names come from.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace packaging {

// What follows an option on the command line.
enum class OptionValue { none, text, file };

struct CompletionOption {
    std::string name;  // "--max"
    OptionValue value = OptionValue::none;
};

struct CompletionOperation {
    std::string name;
    std::vector<CompletionOption> options;  // those the operation takes
};

struct CompletionModel {
    std::string program;  // "dataquery-client"
    std::string command;  // the first argument that starts the operations: "call"
    std::vector<CompletionOption> globalOptions;
    std::vector<CompletionOperation> operations;
};

// A script for bash that completes the command, its operations and the options that apply
// (a file name after an option taking a file; nothing after one taking other text).
// Raises std::invalid_argument for a name bash would not take as one plain word.
std::string bashCompletionScript(const CompletionModel& model);

}  // namespace packaging
