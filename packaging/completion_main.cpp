// dataquery-completion: writes the bash completion of dataquery-client at build time, from
// the program's own tables: the operations from the service description, the options and
// the operations each applies to from the command line's option tables, and the options of
// the explore command.
#include <string>
#include <vector>

#include "dataquery/contract.h"
#include "packaging/bash_completion.h"
#include "packaging/generated_file.h"
#include "shell/app/command_line.h"
#include "shell/cli/call_arguments.h"
#include "shell/cli/clone_command.h"
#include "shell/cli/diff_command.h"
#include "shell/cli/run_command.h"

namespace {

packaging::CompletionOption completionOption(const std::string& name,
                                             const std::string& placeholder) {
    using packaging::OptionValue;
    const OptionValue value = placeholder.empty()     ? OptionValue::none
                              : placeholder == "FILE" ? OptionValue::file
                                                      : OptionValue::text;
    return {name, value};
}

packaging::CompletionModel clientModel() {
    packaging::CompletionModel model;
    model.program = "dataquery-client";
    model.command = "call";
    for (const shell::OptionDescription& option : shell::programOptionDescriptions()) {
        model.globalOptions.push_back(completionOption(option.name, option.placeholder));
    }
    const std::vector<shell::CallOptionDescription> callOptions = shell::callOptionDescriptions();
    for (const dataquery::Operation op : dataquery::allOperations()) {
        packaging::CompletionOperation operation{std::string(dataquery::operationInfo(op).name),
                                                 {}};
        for (const shell::CallOptionDescription& option : callOptions) {
            for (const dataquery::Operation applies : option.operations) {
                if (applies == op) {
                    operation.options.push_back(completionOption(option.name, option.placeholder));
                }
            }
        }
        model.operations.push_back(std::move(operation));
    }
    packaging::CompletionCommand explore{"explore", {}};
    for (const shell::OptionDescription& option : shell::exploreOptionDescriptions()) {
        explore.options.push_back(completionOption(option.name, option.placeholder));
    }
    model.otherCommands.push_back(std::move(explore));
    // The profile and secret commands: their actions and kinds complete like their options.
    packaging::CompletionCommand profile{"profile", {}};
    for (const char* word :
         {"add", "list", "show", "remove", "--production", "--no-production", "--help"}) {
        profile.options.push_back({word, packaging::OptionValue::none});
    }
    for (const shell::OptionDescription& option : shell::settingsOptionDescriptions()) {
        if (option.name != shell::profileOption) {
            profile.options.push_back(completionOption(option.name, option.placeholder));
        }
    }
    model.otherCommands.push_back(std::move(profile));
    packaging::CompletionCommand secret{"secret", {{"set"}, {"forget"}}};
    for (const shell::Setting& setting : shell::settingsTable()) {
        if (!setting.description.secret()) continue;
        secret.options.push_back(
            {std::string(setting.description.secretKind), packaging::OptionValue::none});
    }
    secret.options.push_back(completionOption(std::string(shell::profileOption), "NAME"));
    secret.options.push_back({"--help", packaging::OptionValue::none});
    model.otherCommands.push_back(std::move(secret));
    // The run command: suite files, then its own options and the settings options.
    packaging::CompletionCommand run{"run", {}, true};
    for (const shell::OptionDescription& option : shell::runOptionDescriptions()) {
        run.options.push_back(completionOption(option.name, option.placeholder));
    }
    model.otherCommands.push_back(std::move(run));
    // The diff and clone commands: their own options with the call's and the settings'.
    for (auto [name, options] : {std::pair{"diff", shell::diffOptionDescriptions()},
                                 std::pair{"clone", shell::cloneOptionDescriptions()}}) {
        packaging::CompletionCommand command{name, {}};
        for (const shell::OptionDescription& option : options) {
            command.options.push_back(completionOption(option.name, option.placeholder));
        }
        model.otherCommands.push_back(std::move(command));
    }
    return model;
}

}  // namespace

int main(int argc, char** argv) {
    return packaging::writeGeneratedFile(argc, argv, "dataquery-completion", [] {
        return packaging::bashCompletionScript(clientModel());
    });
}
