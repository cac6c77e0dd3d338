// The bash completion script of a program with global options, one command whose
// operations each take their own options, and further commands with options of their own;
// or of a program that takes options only. It knows nothing of where the names come from.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace packaging {

// What follows an option on the command line.
enum class OptionValue { none, text, file, choice };

struct CompletionOption {
    std::string name;  // "--max"
    OptionValue value = OptionValue::none;
    std::vector<std::string> choices{};  // a choice's values: "text", "nagios"
    // A file's name endings without the dot ("yaml", "yml"): only such files and directories
    // are offered. Empty: every file.
    std::vector<std::string> fileSuffixes{};
};

struct CompletionOperation {
    std::string name;
    std::vector<CompletionOption> options;  // those the operation takes
};

// A command without operations: only its options follow it.
struct CompletionCommand {
    std::string name;
    std::vector<CompletionOption> options;
    bool takesFiles = false;  // its words that are not options are file names
};

struct CompletionModel {
    std::string program;  // "dataquery-client"
    // The first argument that starts the operations: "call". Empty for a program without
    // commands, which has only global options.
    std::string command{};
    std::vector<CompletionOption> globalOptions{};
    std::vector<CompletionOperation> operations{};
    std::vector<CompletionCommand> otherCommands{};  // "explore"
};

// A script for bash that completes the command, its operations and the options that apply
// (a file name after an option taking a file, its values after a choice; nothing after one
// taking other text).
// Raises std::invalid_argument for a name bash would not take as one plain word.
std::string bashCompletionScript(const CompletionModel& model);

}  // namespace packaging
