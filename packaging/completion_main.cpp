// dataquery-completion: writes the bash completion of dataquery-client, read from the program
// itself at build time. The operations come from the service description, the options from
// the program's help texts (so whatever --help lists is completed), and which options each
// operation takes from the call command's own parser.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "dataquery/contract.h"
#include "packaging/bash_completion.h"
#include "shell/call_arguments.h"
#include "shell/command_line.h"

namespace {

using packaging::CompletionOption;
using packaging::OptionValue;

// A long option as a help text shows it: "--name", or "--name WORD" with an upper-case WORD
// when it takes a value (FILE: a file name).
const std::regex optionInHelp(R"((^|[\s\[,'])(--[a-z][a-z0-9-]*)( ([A-Z]+)\b)?)");

// What follows each option named in the texts; one shown with a value anywhere takes it
// everywhere (the call command's help lists the shared options bare: "as for --check").
std::map<std::string, OptionValue> optionValues(const std::vector<std::string>& helps) {
    std::map<std::string, OptionValue> values;
    for (const std::string& help : helps) {
        for (auto it = std::sregex_iterator(help.begin(), help.end(), optionInHelp);
             it != std::sregex_iterator(); ++it) {
            OptionValue& value = values.try_emplace((*it)[2], OptionValue::none).first->second;
            const std::string placeholder = (*it)[4];
            if (placeholder == "FILE") {
                value = OptionValue::file;
            } else if (!placeholder.empty()) {
                value = OptionValue::text;
            }
        }
    }
    return values;
}

// The long options a help text names, each once, in the order first named.
std::vector<CompletionOption> optionsInHelp(const std::string& help,
                                            const std::map<std::string, OptionValue>& values) {
    std::vector<CompletionOption> options;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), optionInHelp);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        const auto same = [&](const CompletionOption& o) { return o.name == name; };
        if (std::none_of(options.begin(), options.end(), same)) {
            options.push_back({name, values.at(name)});
        }
    }
    return options;
}

// Asks the call command's parser whether the operation takes the option. Values are given
// inline and chosen to parse: a readable file, a number.
bool takesOption(const std::string& operation, const CompletionOption& option) {
    QString argument = QString::fromStdString(option.name);
    if (option.value == OptionValue::file) argument += QStringLiteral("=/dev/null");
    if (option.value == OptionValue::text) argument += QStringLiteral("=0");
    try {
        // With --help the parser checks each option and nothing else: this is one of its own.
        shell::parseCallArguments({QStringLiteral("--help"), argument});
    } catch (const shell::CommandLineError&) {
        return false;
    }
    try {
        shell::parseCallArguments({QString::fromStdString(operation), argument});
    } catch (const shell::CommandLineError& error) {
        // Other complaints (a required option missing) come after the option was accepted.
        return std::string(error.what()).find(" does not apply to ") == std::string::npos;
    }
    return true;
}

packaging::CompletionModel clientModel() {
    const std::string help = shell::usageText().toStdString();
    const std::string callHelp = shell::callUsageText().toStdString();
    const std::map<std::string, OptionValue> values = optionValues({help, callHelp});
    packaging::CompletionModel model;
    model.program = "dataquery-client";
    model.command = "call";
    model.globalOptions = optionsInHelp(help, values);
    const std::vector<CompletionOption> callOptions = optionsInHelp(callHelp, values);
    for (const soap::OperationInfo& info : dataquery::DataQueryService::interfaceInfo.operations) {
        packaging::CompletionOperation operation{std::string(info.name), {}};
        for (const CompletionOption& option : callOptions) {
            if (takesOption(operation.name, option)) operation.options.push_back(option);
        }
        model.operations.push_back(std::move(operation));
    }
    return model;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: dataquery-completion OUTPUT_FILE\n";
        return 2;
    }
    try {
        const std::string script = packaging::bashCompletionScript(clientModel());
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << script;
        out.close();
        if (!out) {
            std::cerr << "dataquery-completion: cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "dataquery-completion: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
