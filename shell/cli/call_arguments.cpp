#include "shell/cli/call_arguments.h"

#include <algorithm>
#include <charconv>
#include <variant>

#include "shell/app/command_line.h"
#include "soap/property_visitor.h"
#include "soap/type_registry.h"

namespace shell {

using dataquery::Operation;
using dataquery::operationInfo;

namespace {

// Where an option's value is kept in CallArguments.
using Field = std::variant<std::optional<std::string> CallArguments::*,
                           std::string CallArguments::*, std::int32_t CallArguments::*,
                           std::optional<std::int32_t> CallArguments::*, bool CallArguments::*>;

// An option that fills a parameter of the operations that take it.
struct ParameterOption {
    const soap::ParameterInfo* parameter;
    std::string_view name;
    std::string_view placeholder;
    Field field;
    bool required;  // every operation that takes the parameter needs the option
    // Of an operation that takes the params record instead: the property the option sets.
    std::string_view paramsProperty;
    std::string_view help;
};

namespace p = dataquery::parameters;

const ParameterOption parameterOptions[] = {
    {&p::queryName,
     "--query",
     "NAME",
     &CallArguments::queryName,
     false,
     {},
     "the query; default: the browser setting"},
    {&p::params,
     "--params",
     "FILE",
     &CallArguments::paramsFile,
     false,
     {},
     "a JSON object describing the whole DataQueryParams record,\n"
     "properties under their XML names, nested records and arrays"},
    {&p::maxCount, "--max", "N", &CallArguments::maxCount, false, {}, "the page size; default 10"},
    {&p::reverse, "--reverse", "", &CallArguments::reverse, false, {}, "page backwards"},
    {&p::refPrimaryKey,
     "--ref",
     "KEY",
     &CallArguments::refPrimaryKey,
     true,
     {},
     "the reference primary key"},
    {&p::searchComparison,
     "--comparison",
     "N",
     &CallArguments::searchComparison,
     true,
     {},
     "how keys compare with the reference key:\n0 '>', 1 '>=', 2 '=', 3 '<=', 4 '<'"},
    {&p::browserName,
     "--browser-name",
     "NAME",
     &CallArguments::browserName,
     false,
     {},
     "the browser; default: the browser setting"},
    {&p::firm, "--firm", "N", &CallArguments::firm, false, "firm",
     "the firm; of an operation that takes params, its firm,\noverriding --params"},
    {&p::period, "--period", "N", &CallArguments::period, false, "period", "the period; likewise"},
    {&p::language, "--language", "L", &CallArguments::language, false, {}, "the language"},
};

bool takes(Operation op, const soap::ParameterInfo& parameter) {
    const auto& parameters = operationInfo(op).parameters;
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const soap::ParameterInfo& p) { return p.name == parameter.name; });
}

bool suits(const ParameterOption& option, Operation op) {
    return takes(op, *option.parameter) ||
           (!option.paramsProperty.empty() && takes(op, dataquery::parameters::params));
}

const ParameterOption* optionFilling(const soap::ParameterInfo& parameter) {
    for (const ParameterOption& option : parameterOptions) {
        if (option.parameter->name == parameter.name) return &option;
    }
    return nullptr;
}

std::int32_t parseNumber(const std::string& option, const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end) {
        throw CommandLineError("bad number '" + text + "' for " + option);
    }
    return value;
}

void store(const ParameterOption& option, ArgumentOption& argument, CallArguments& call) {
    const std::string name(option.name);
    std::visit(
        soap::Overloaded{
            // Texts travel in the request: refused here when XML cannot carry them.
            [&](std::optional<std::string> CallArguments::*f) {
                call.*f = checkedArgument(name, argument.value());
            },
            [&](std::string CallArguments::*f) {
                call.*f = checkedArgument(name, argument.value());
            },
            [&](std::int32_t CallArguments::*f) { call.*f = parseNumber(name, argument.value()); },
            [&](std::optional<std::int32_t> CallArguments::*f) {
                call.*f = parseNumber(name, argument.value());
            },
            [&](bool CallArguments::*f) { call.*f = argument.flag(); },
        },
        option.field);
}

// The options of the call itself, which every operation takes.
bool takeCallOption(ArgumentOption& argument, CallArguments& call) {
    const QString& name = argument.name();
    if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
        call.help = argument.flag();
    } else if (name == QStringLiteral("--json")) {
        call.json = argument.flag();
    } else if (name == QStringLiteral("--trace")) {
        call.trace = argument.flag();
    } else {
        return takeSettingsOption(argument, call.settings);
    }
    return true;
}

std::string operationNames() {
    std::string names;
    for (const Operation op : dataquery::allOperations()) {
        names += (names.empty() ? "" : ", ") + operationName(op);
    }
    return names;
}

}  // namespace

std::string operationName(Operation operation) {
    return std::string(operationInfo(operation).name);
}

CallArguments parseCallArguments(const QStringList& arguments) {
    CallArguments result;
    std::optional<std::string> operation;
    std::vector<const ParameterOption*> given;  // checked once the operation is known

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            if (operation) {
                throw CommandLineError("unexpected argument " + arguments[i].toStdString());
            }
            operation = arguments[i].toStdString();
            continue;
        }
        ArgumentOption argument(arguments, i);
        if (takeCallOption(argument, result)) continue;
        const auto known = std::find_if(
            std::begin(parameterOptions), std::end(parameterOptions),
            [&](const ParameterOption& o) { return argument.name().toStdString() == o.name; });
        if (known == std::end(parameterOptions)) {
            throw CommandLineError("unknown argument " + argument.name().toStdString());
        }
        store(*known, argument, result);
        given.push_back(&*known);
    }

    if (result.help) return result;
    if (!operation)
        throw CommandLineError("missing operation: call needs one of " + operationNames());
    const std::optional<Operation> op = dataquery::findOperation(*operation);
    if (!op) throw CommandLineError("unknown operation " + *operation);
    result.operation = *op;
    for (const ParameterOption* option : given) {
        if (!suits(*option, *op)) {
            throw CommandLineError(std::string(option->name) + " does not apply to " + *operation);
        }
    }
    for (const soap::ParameterInfo& parameter : operationInfo(*op).parameters) {
        const ParameterOption* option = optionFilling(parameter);
        if (option != nullptr && option->required &&
            std::find(given.begin(), given.end(), option) == given.end()) {
            throw CommandLineError(*operation + " needs " + std::string(option->name) + " " +
                                   std::string(option->placeholder));
        }
    }
    return result;
}

void applyParamsOptions(const CallArguments& call, dataquery::DataQueryParams& params) {
    if (!takes(call.operation, dataquery::parameters::params)) return;
    const auto& properties =
        soap::typeRegistry().wirePropertiesOf(dataquery::DataQueryParams::staticType);
    for (const ParameterOption& option : parameterOptions) {
        if (option.paramsProperty.empty()) continue;
        const auto* field =
            std::get_if<std::optional<std::int32_t> CallArguments::*>(&option.field);
        if (field == nullptr || !(call.**field)) continue;
        for (const soap::WireProperty& property : properties) {
            if (property.info->name != option.paramsProperty) continue;
            soap::visitSlot(*property.info, params,
                            soap::Overloaded{
                                [&](const soap::IntegerSlot& slot) { slot.set(*(call.**field)); },
                                [](const auto&) {},
                            });
        }
    }
}

std::vector<soap::Value> callArgumentValues(const CallArguments& call,
                                            const std::string& browserSetting,
                                            const dataquery::DataQueryParams& params) {
    std::vector<soap::Value> values;
    for (const soap::ParameterInfo& parameter : operationInfo(call.operation).parameters) {
        if (parameter.type->isRecord()) {
            values.emplace_back(static_cast<const soap::Remotable*>(&params));
            continue;
        }
        const ParameterOption* option = optionFilling(parameter);
        values.push_back(
            std::visit(soap::Overloaded{
                           // The query and browser names default to the browser setting.
                           [&](std::optional<std::string> CallArguments::*f) -> soap::Value {
                               return std::string_view((call.*f) ? *(call.*f) : browserSetting);
                           },
                           [&](std::string CallArguments::*f) -> soap::Value {
                               return std::string_view(call.*f);
                           },
                           [&](std::int32_t CallArguments::*f) -> soap::Value { return call.*f; },
                           [&](std::optional<std::int32_t> CallArguments::*f) -> soap::Value {
                               return (call.*f).value_or(0);
                           },
                           [&](bool CallArguments::*f) -> soap::Value { return call.*f; },
                       },
                       option->field));
    }
    return values;
}

std::vector<CallOptionDescription> callOptionDescriptions() {
    const auto all = dataquery::allOperations();
    std::vector<CallOptionDescription> options;
    for (const ParameterOption& option : parameterOptions) {
        CallOptionDescription description{
            std::string(option.name), std::string(option.placeholder), {}};
        for (const Operation op : all) {
            if (suits(option, op)) description.operations.push_back(op);
        }
        options.push_back(std::move(description));
    }
    std::vector<OptionDescription> common{{"--json", ""}, {"--trace", ""}, {"--help", ""}};
    for (OptionDescription& option : settingsOptionDescriptions()) common.push_back(option);
    for (const OptionDescription& option : common) {
        options.push_back({option.name, option.placeholder, {all.begin(), all.end()}});
    }
    return options;
}

QString callUsageText() {
    QString text = QStringLiteral(
        "Usage: dataquery-client call OPERATION [options]\n"
        "\n"
        "Calls one operation of the DataQueryService and prints its result.\n"
        "The operations and the options they take:\n");
    for (const Operation op : dataquery::allOperations()) {
        std::string options;
        for (const ParameterOption& option : parameterOptions) {
            if (suits(option, op))
                options += (options.empty() ? "" : " ") + std::string(option.name);
        }
        text += optionHelpLine(operationName(op), {}, options);
    }
    text += QStringLiteral("\n");
    for (const ParameterOption& option : parameterOptions) {
        const std::string help = std::string(option.parameter->name) + ": " +
                                 std::string(option.help) + (option.required ? " (required)" : "");
        text += optionHelpLine(option.name, option.placeholder, help);
    }
    text += optionHelpLine("--json", {}, "print the result as one JSON document (null for none)");
    text += optionHelpLine("--trace", {},
                           "write the request and the response as they travelled to\n"
                           "stderr; the password shows as ********");
    text += settingsOptionsHelp();
    text += optionHelpLine("--help", {}, "show this text");
    text +=
        QStringLiteral("\nExit 0 when the call returned, 1 on an error, 2 for bad arguments.\n");
    return text;
}

}  // namespace shell
