/*
 * Turns the command line and the password from the environment into a MockOptions, or throws
 * OptionsError with a text for the user. Each argument is looked up in the option table, and a
 * switch on the row found takes and checks its value. What depends on the whole command line waits
 * until the loop is over: the fault rules are read, then the password is chosen and checked, then
 * the user name. A request for help returns before any of that.
 */
#include "mock/mock_options.h"

#include <charconv>
#include <fstream>

namespace mock {

namespace {

// The first line of the file without its line break, as the client reads its own.
std::string readPasswordFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw OptionsError("cannot read the password file '" + path + "'");
    std::string line;
    // An empty file leaves the line empty, which parseMockOptions refuses later. getline drops the
    // line feed; the next line drops the carriage return of a file with CRLF endings, so "abc\r\n"
    // gives "abc". Spaces stay part of the password.
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int parsePort(const std::string& text) {
    int port = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Each test catches something else: ec an empty text or one that starts with no number, end a
    // tail as in "80x" (80 is read, x is left over), and the range "-1" or "70000", which both fit
    // an int.
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        throw OptionsError("the port '" + text + "' is not a number from 0 to 65535");
    }
    return port;
}

std::uint64_t parseSeed(const std::string& text) {
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    // from_chars takes no minus sign for an unsigned type, so "-1" fails here instead of wrapping
    // round to a huge seed, and a number past UINT64_MAX is reported as out of range.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw OptionsError("the seed '" + text + "' is not a whole number from 0 to " +
                           std::to_string(UINT64_MAX));
    }
    return seed;
}

// The row of the option named so on the command line, by its name or its alias.
const MockOptionRow* optionRow(const std::string& name) {
    for (const MockOptionRow& row : mockOptionTable()) {
        // Most rows have an empty alias. Without the check for that, an empty argument would match
        // the first such row, --port, instead of being refused as unknown.
        if (name == row.name || (!row.alias.empty() && name == row.alias)) return &row;
    }
    return nullptr;
}

}  // namespace

const std::vector<MockOptionRow>& mockOptionTable() {
    using enum MockOptionValue;
    // Static, so the pointers optionRow hands out stay valid after it returns. The word lists only
    // describe the choices: parseMockOptions checks the words itself, so a new one has to be added
    // in both places.
    static const std::vector<MockOptionRow> table{
        {MockOption::port, "--port", "", "P", text},
        {MockOption::bind, "--bind", "", "ADDR", text},
        {MockOption::data, "--data", "", "FILE", file},
        {MockOption::user, "--user", "", "NAME", text},
        {MockOption::passwordFile, "--password-file", "", "FILE", file},
        {MockOption::passwordType,
         "--password-type",
         "",
         "text|digest|any",
         words,
         {"text", "digest", "any"}},
        {MockOption::framing, "--framing", "", "length|close", words, {"length", "close"}},
        {MockOption::faults, "--faults", "", "FILE", yamlFile},
        {MockOption::fault, "--fault", "", "RULE", text},
        {MockOption::seed, "--seed", "", "N", text},
        {MockOption::help, "--help", "-h", "", none},
    };
    return table;
}

// A later option overwrites an earlier one of the same name, except --faults and --fault, which
// add up.
MockOptions parseMockOptions(const std::vector<std::string>& arguments,
                             const char* environmentPassword) {
    MockOptions options;
    // Only the path is kept during the loop, so just the last file named is read, and none when
    // help is asked for.
    std::optional<std::string> passwordFile;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        // Only the first equals sign splits: "--user=a=b" gives the name --user and the value
        // "a=b". "--user=" gives an empty value, which is not the same as a missing one.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        // Takes the value from behind the equals sign, else from the next argument as it stands,
        // even one that starts with dashes. The second way moves i on, so a case must call this at
        // most once, and only for an option that has a value.
        const auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) throw OptionsError("missing value for " + name);
            return arguments[++i];
        };
        const MockOptionRow* row = optionRow(name);
        if (row == nullptr) throw OptionsError("unknown argument " + name);
        switch (row->option) {
            case MockOption::help:
                // The loop goes on, so a mistake in a later argument is still reported instead of
                // the help.
                options.help = true;
                break;
            case MockOption::port:
                options.port = parsePort(value());
                break;
            case MockOption::bind:
                options.bind = value();
                break;
            case MockOption::data:
                options.dataFile = value();
                break;
            case MockOption::user:
                options.user = value();
                break;
            case MockOption::passwordFile:
                passwordFile = value();
                break;
            case MockOption::passwordType: {
                const std::string type = value();
                const auto accepted = parseAcceptedPassword(type);
                if (!accepted) {
                    throw OptionsError("the password type '" + type +
                                       "' is none of text, digest and any");
                }
                options.passwordType = *accepted;
                break;
            }
            case MockOption::faults:
                // Files (true) and rules given inline (false) share one list, which keeps their
                // order on the command line. The list is returned as well as the rules read from
                // it, since main reads the sources again on SIGHUP.
                options.faultSources.push_back({true, value()});
                break;
            case MockOption::fault:
                options.faultSources.push_back({false, value()});
                break;
            case MockOption::framing: {
                const std::string framing = value();
                // Past this check only two words are left, so whatever is not "close" below means
                // "length".
                if (framing != "length" && framing != "close") {
                    throw OptionsError("the framing '" + framing + "' is neither length nor close");
                }
                options.framing =
                    framing == "close" ? Framing::closeDelimited : Framing::contentLength;
                break;
            }
            case MockOption::seed:
                options.seed = parseSeed(value());
                break;
        }
    }
    // Leaves before the password is required, so that --help works without one.
    if (options.help) return options;
    // main catches only OptionsError around the parse; a FaultRuleError passed on as it is would
    // end the program without the message and the usage text.
    try {
        options.faults = readFaultSources(options.faultSources);
    } catch (const FaultRuleError& e) {
        throw OptionsError(e.what());
    }
    // The file wins over the environment, even when its first line is empty: that is refused
    // below, not replaced by the variable.
    if (passwordFile) {
        options.password = readPasswordFile(*passwordFile);
    } else if (environmentPassword != nullptr) {
        // A variable that is set but empty gets this far and is refused by the next check, with a
        // message other than the one for no password at all.
        options.password = environmentPassword;
    } else {
        throw OptionsError(
            "no password given: put it on the first line of a file and pass --password-file "
            "FILE, or set the environment variable DATAQUERY_MOCK_PASSWORD");
    }
    if (options.password.empty()) {
        throw OptionsError(
            "the password is empty: give one with --password-file FILE or "
            "DATAQUERY_MOCK_PASSWORD");
    }
    if (options.user.empty()) throw OptionsError("the user name is empty");
    return options;
}

std::string mockUsage() {
    // Written by hand, not built from mockOptionTable, so an option added or changed there has to
    // be changed here too. main prints it to standard output for --help and after the error
    // message to standard error for a mistake.
    return "Usage: dataquery-mock [--port P] [--bind ADDR] [--data FILE] [--user NAME]\n"
           "                      [--password-file FILE] [--password-type text|digest|any]\n"
           "                      [--framing length|close]\n"
           "                      [--faults FILE] [--fault RULE]... [--seed N]\n"
           "\n"
           "A local DataQueryService for trying the client: answers at\n"
           "http://ADDR:P/BrelvoWebTier/services/DataQueryService (and its ?wsdl).\n"
           "\n"
           "  --port P              the port (default 9080; 0 picks a free one)\n"
           "  --bind ADDR           the address to listen on (default 127.0.0.1)\n"
           "  --data FILE           the SQLite database (default: a sample database created in\n"
           "                        $XDG_DATA_HOME/dataquery-mock/sample.db on first start)\n"
           "  --user NAME           the user name callers must send (default admin)\n"
           "  --password-file FILE  the password callers must send is the first line of FILE\n"
           "                        (else the environment variable DATAQUERY_MOCK_PASSWORD)\n"
           "  --password-type text|digest|any\n"
           "                        how callers must send the password: as text (default),\n"
           "                        as PasswordDigest with a Nonce and Created, or either;\n"
           "                        a Nonce is refused when seen within 5 minutes, a Created\n"
           "                        or Timestamp more than 5 minutes from this clock or expired\n"
           "  --framing length|close\n"
           "                        how answers end: after their Content-Length, the\n"
           "                        connection kept (default), or by closing the connection,\n"
           "                        without a length, as the real service does\n"
           "  --faults FILE         answer some requests as a failing service does, by the rules\n"
           "                        of the YAML FILE (faults: a list of rules; the first rule\n"
           "                        that matches a request acts); read again on SIGHUP (a file\n"
           "                        with a mistake keeps the rules in force); each fault is\n"
           "                        logged, and counted at http://ADDR:P/metrics\n"
           "  --fault RULE          one such rule as YAML flow text (repeatable), e.g.\n"
           "                        '{match: {operation: first}, status: {code: 503}}'.\n"
           "                        match (all optional): operation, query, every (every Nth\n"
           "                        matching request), probability (0 to 1), after (a time\n"
           "                        since the start, e.g. 10s), times (at most). One action:\n"
           "                        delay: 200ms, {uniform: [50ms, 2s]} or {lognormal:\n"
           "                        {median: 100ms, sigma: 0.5}}; drip: BYTES (the body at\n"
           "                        BYTES a second); stall: true (half the body, then nothing\n"
           "                        until the client gives up) or stall: BYTES; pause: 5s\n"
           "                        (every request waits until it passes); reset: before-head,\n"
           "                        after-head or mid-body (a TCP reset); close: true (no\n"
           "                        answer); status: {code: 503, retry-after: 5} (an HTML\n"
           "                        page; 401 adds a WWW-Authenticate challenge);\n"
           "                        content-type: TYPE (the answer under another type);\n"
           "                        length: short or long (a body shorter or longer than its\n"
           "                        Content-Length); fault: {code: soapenv:Server, text: TEXT,\n"
           "                        detail: TEXT}; unsuccessful: TEXT (successful=false with\n"
           "                        that errorMessage); truncate: in-row or BYTES (the body\n"
           "                        cut, then the connection closed); malformed: true (no\n"
           "                        well-formed XML); dangling-ids: true (references that\n"
           "                        point nowhere); huge: {rows: N} (at most 200000) or\n"
           "                        {bytes: N} (white space in the Body)\n"
           "  --seed N              the probabilities and drawn delays repeat on every start\n"
           "  --help                show this text\n";
}

}  // namespace mock
