/*
 * Turns the call argument table into command-line options, and parsed options back into a call.
 * Each option row points at its table entry, and that pointer later tells the options that belong
 * to the call from those of the command itself. Names and values that are refused leave here as
 * CommandLineError, so a command can report them as bad usage.
 */
#include "shell/cli/call_options.h"

#include "shell/cli/usage_text.h"

namespace shell {

std::vector<OptionRow> callArgumentRows() {
    std::vector<OptionRow> rows;
    for (const CallArgument& argument : callArguments()) {
        OptionRow row{"--" + std::string(argument.name), std::string(argument.placeholder)};
        const soap::TypeKind kind = argument.parameter->type->kind;
        row.value = kind == soap::TypeKind::Boolean  ? OptionValue::none
                    : kind == soap::TypeKind::Record ? OptionValue::file
                                                     : OptionValue::text;
        row.help = std::string(argument.parameter->name) + ": " + argument.help +
                   (argument.required ? " (required)" : "");
        // The row keeps a pointer and not a copy, so the table's entries must outlive the rows
        // made here.
        row.argument = &argument;
        rows.push_back(std::move(row));
    }
    return rows;
}

dataquery::Operation operationNamed(const std::optional<std::string>& name) {
    if (!name) throw CommandLineError("missing operation: call needs one of " + operationNames());
    const std::optional<dataquery::Operation> op = dataquery::findOperation(*name);
    if (!op) throw CommandLineError("unknown operation " + *name);
    return *op;
}

CallRequest callFromOptions(dataquery::Operation operation, const ParsedArguments& arguments) {
    CallBuilder builder(operation, CallSource::commandLine);
    try {
        for (const auto& [row, value] : arguments.given()) {
            // Options of the command itself, such as diff's --walk, have no argument and are no
            // part of the call.
            if (row->argument == nullptr) continue;
            // A flag given on a command line is set.
            builder.set(*row->argument, row->value == OptionValue::none ? "true" : value);
        }
        // Kept inside the try, so an error about the call as a whole is reported like one about a
        // single option.
        return builder.finish();
    } catch (const CallArgumentError& error) {
        throw CommandLineError(error.what());
    }
}

std::string operationsHelp() {
    std::string text;
    for (const dataquery::Operation op : dataquery::allOperations()) {
        std::string options;
        for (const CallArgument& argument : callArguments()) {
            if (appliesTo(argument, op))
                options += (options.empty() ? "--" : " --") + std::string(argument.name);
        }
        text += optionHelpLine(operationName(op), {}, options).toStdString();
    }
    return text;
}

}  // namespace shell
