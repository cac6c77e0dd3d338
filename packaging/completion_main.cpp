// dataquery-completion: writes the bash completion of dataquery-client at build time, from
// the program's command table: every command with its options (the settings options among
// them), the operations of call with the options each takes, and the words a command's
// operands may be (profile's actions, secret's kinds).
#include <string>
#include <vector>

#include "dataquery/contract.h"
#include "packaging/bash_completion.h"
#include "packaging/generated_file.h"
#include "shell/app/call_arguments.h"
#include "shell/cli/command_table.h"

namespace {

packaging::CompletionOption completionOption(const shell::OptionRow& option) {
    using packaging::OptionValue;
    switch (option.value) {
        case shell::OptionValue::none:
            return {option.name, OptionValue::none};
        case shell::OptionValue::file:
            return {option.name, OptionValue::file};
        case shell::OptionValue::choice:
            return {option.name, OptionValue::choice, option.choices};
        default:
            return {option.name, OptionValue::text};
    }
}

packaging::CompletionModel clientModel() {
    packaging::CompletionModel model;
    model.program = "dataquery-client";
    for (const shell::OptionRow& option : shell::optionsOf(shell::programCommand())) {
        model.globalOptions.push_back(completionOption(option));
    }
    for (const shell::CommandRow& command : shell::commandTable()) {
        if (command.name.empty()) continue;
        const std::vector<shell::OptionRow> options = shell::optionsOf(command);
        if (command.name == "call") {
            // Each operation with the options it takes.
            model.command = command.name;
            for (const dataquery::Operation op : dataquery::allOperations()) {
                packaging::CompletionOperation operation{shell::operationName(op), {}};
                for (const shell::OptionRow& option : options) {
                    if (option.argument == nullptr || shell::appliesTo(*option.argument, op)) {
                        operation.options.push_back(completionOption(option));
                    }
                }
                model.operations.push_back(std::move(operation));
            }
            continue;
        }
        packaging::CompletionCommand other{command.name, {}, command.operandsAreFiles};
        for (const std::string& word : command.operandWords) {
            other.options.push_back({word, packaging::OptionValue::none});
        }
        for (const shell::OptionRow& option : options) {
            other.options.push_back(completionOption(option));
        }
        model.otherCommands.push_back(std::move(other));
    }
    return model;
}

}  // namespace

int main(int argc, char** argv) {
    return packaging::writeGeneratedFile(argc, argv, "dataquery-completion", [] {
        return packaging::bashCompletionScript(clientModel());
    });
}
