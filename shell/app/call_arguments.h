// The arguments of a call, one row per parameter of the service: the name that fills it (an
// option "--name" on the command line, a key `name` in a suite), its placeholder and help,
// and the operations that take it. A CallBuilder sets them by those rows, checks each value
// as its parameter's type says and what the operation needs, and gives the call to send, so a
// command line and a suite's case take the same values and refuse the same mistakes.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataquery/call.h"
#include "dataquery/records.h"

namespace shell {

struct CallArgument {
    const soap::ParameterInfo* parameter;
    std::string_view name;         // without "--"
    std::string_view placeholder;  // "FILE", "N", ...; empty for a flag
    bool required;                 // every operation that takes the parameter needs it
    // Also sets the params record's property of the parameter's name, of an operation that
    // takes the record (--firm and --period over --params).
    bool setsRecord;
    std::string help;
};

// Every argument, in the order the help lists them.
std::span<const CallArgument> callArguments();
// The argument of that name (without "--"); none when there is no such argument.
const CallArgument* findCallArgument(std::string_view name);
// The argument that fills the parameter; none for a parameter no argument fills.
const CallArgument* callArgumentFor(const soap::ParameterInfo& parameter);
// Whether the operation takes the argument.
bool appliesTo(const CallArgument& argument, dataquery::Operation operation);

// The operation's name as the service knows it.
std::string operationName(dataquery::Operation operation);
// Every operation's name, separated by ", ".
std::string operationNames();

// An argument the call cannot take; the message names it as its source spells it.
class CallArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the arguments come from: a command line names them "--name" and its params argument
// is a file; a suite names them bare and gives the params record's JSON text itself.
enum class CallSource { commandLine, suite };

// A call as its arguments describe it.
struct CallRequest {
    dataquery::Call call;
    CallSource source = CallSource::commandLine;
    // The parameters an argument gave: the query and browser names not given are the browser
    // setting, and --firm and --period override the record only when given.
    std::vector<const soap::ParameterInfo*> given;
    std::optional<std::string> params;  // the params argument: a file's name or a JSON text

    bool gave(const soap::ParameterInfo& parameter) const;
    // The query and browser names no argument gave become the browser setting.
    void complete(const std::string& browserSetting);
    // The params record the call sends: the params argument's record or the default one, then
    // what --firm and --period say over it. Raises ParamsJsonError naming the file or params.
    dataquery::DataQueryParams paramsRecord() const;
};

class CallBuilder {
public:
    CallBuilder(dataquery::Operation operation, CallSource source);

    // Sets the argument from its text: a number, a flag's true or false, a text the request can
    // carry, the params file or text. Raises CallArgumentError naming the argument.
    void set(const CallArgument& argument, const std::string& value);
    // The call, once every argument is set. Raises CallArgumentError for an argument the
    // operation does not take or a required one missing.
    CallRequest finish() const;

private:
    std::string spelled(const CallArgument& argument) const;

    CallRequest request_;
    std::vector<const CallArgument*> given_;
};

}  // namespace shell
