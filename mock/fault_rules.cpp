/*
 * Turns YAML into checked FaultRule values and describes their actions for the log. A file or an
 * option text is parsed by yaml-cpp, then RuleReader walks the node tree: rule() splits a mapping
 * into its match and its single action, and small typed readers check the values. A mistake found
 * on the way is thrown as FaultRuleError with its position, so a caller gets complete rules or
 * none. The ranges enforced here are what the later steps rely on, such as a repeat count that is
 * never zero.
 */
#include "mock/fault_rules.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <regex>

namespace mock {

namespace {

// The default limit of duration(), which also compares against it to choose the wording of its
// message.
constexpr Milliseconds longestDelay = std::chrono::hours(1);
constexpr Milliseconds latestStart = std::chrono::hours(24 * 7);
// 64 GiB. The operand is 64 bits wide because the shift would overflow an int.
constexpr std::uint64_t mostHugeBytes = std::uint64_t{64} << 30;

// Used in error texts alone; action() decides which keys are accepted, so a new action has to be
// added in both places.
constexpr const char* actionList =
    "delay, drip, stall, pause, reset, close, status, content-type, length, fault, "
    "unsuccessful, truncate, malformed, dangling-ids, huge";

// Reads rules, naming where a mistake is: "FILE:LINE:COLUMN: " for a file, "--fault 'TEXT'
// at column C: " for the option.
class RuleReader {
public:
    // The origin is the ready-made start of a message, either the path or the quoted option;
    // isOption selects how the position is appended.
    RuleReader(std::string origin, bool isOption)
        : origin_(std::move(origin)), isOption_(isOption) {}

    // Being noreturn, it lets flag(), word() and loadRuleText() end in a call to it without a
    // return value.
    [[noreturn]] void fail(const YAML::Mark& mark, const std::string& message) const {
        throw FaultRuleError(where(mark) + message);
    }
    std::string where(const YAML::Mark& mark) const {
        if (mark.is_null()) return origin_ + ": ";
        if (isOption_) {
            return origin_ + (mark.line > 0 ? " at line " + std::to_string(mark.line + 1) : "") +
                   " at column " + std::to_string(mark.column + 1) + ": ";
        }
        return origin_ + ":" + std::to_string(mark.line + 1) + ":" +
               std::to_string(mark.column + 1) + ": ";
    }

    // Accepts its keys in any order, so an action may come before match. Without match the
    // defaults of FaultMatch stay, which let every request through.
    FaultRule rule(const YAML::Node& node) const {
        if (!node.IsMap()) fail(node.Mark(), "a rule must be a mapping (match: and one action)");
        FaultRule rule;
        std::optional<FaultAction> action;
        std::string actionName;
        for (const auto& entry : node) {
            const std::string key = entry.first.Scalar();
            const YAML::Node& value = entry.second;
            if (key == "match") {
                rule.match = match(value);
                continue;
            }
            // An empty result means the key is unknown; a known key with a bad value has already
            // thrown. The this-> is needed because the local variable hides the method.
            std::optional<FaultAction> read = this->action(key, value);
            if (!read) {
                std::string message = "unknown key '";
                message.append(key).append("' in a rule (match, ").append(actionList).append(")");
                fail(entry.first.Mark(), message);
            }
            // Checked after the value is read, so a second action with a bad value reports the
            // value first.
            if (action) {
                std::string message = "a rule has one action: '";
                message.append(key).append("' follows '").append(actionName).append("'");
                fail(entry.first.Mark(), message);
            }
            action = std::move(read);
            actionName = key;
        }
        if (!action) {
            fail(node.Mark(), std::string("a rule needs an action, one of ") + actionList);
        }
        rule.action = std::move(*action);
        return rule;
    }

private:
    // Refuses misspelt keys, which would otherwise be ignored and leave a default in force. The
    // node must be known to be a mapping beforehand: looping over a scalar finds no entries and
    // would report nothing.
    void checkKeys(const YAML::Node& node, std::initializer_list<const char*> known,
                   const std::string& what) const {
        for (const auto& entry : node) {
            const std::string key = entry.first.Scalar();
            bool found = false;
            std::string list;
            for (const char* name : known) {
                found = found || key == name;
                list += (list.empty() ? "" : ", ") + std::string(name);
            }
            if (!found) {
                std::string message = "unknown key '";
                message.append(key).append("' in ").append(what);
                message.append(" (").append(list).append(")");
                fail(entry.first.Mark(), message);
            }
        }
    }
    void map(const YAML::Node& node, const std::string& what) const {
        if (!node.IsMap()) fail(node.Mark(), what + " must be a mapping");
    }
    // An empty quoted text passes, while a key without a value is a YAML null, not a scalar, and
    // is refused.
    std::string text(const YAML::Node& node, const std::string& what) const {
        if (!node.IsScalar()) fail(node.Mark(), what + " must be a text");
        return node.Scalar();
    }
    // Both bounds are included. A node that is not a scalar becomes an empty text and fails with
    // the same message as a bad number.
    std::int64_t whole(const YAML::Node& node, const std::string& what, std::int64_t lowest,
                       std::int64_t highest) const {
        const std::string value = node.IsScalar() ? node.Scalar() : std::string();
        std::int64_t number = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // from_chars stops at the first character it cannot use, so "10x" reads as 10; comparing
        // the end with the end of the text is what rejects it. Numbers beyond 64 bits are caught
        // by ec.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
            number < lowest || number > highest) {
            fail(node.Mark(), what + " must be a whole number from " + std::to_string(lowest) +
                                  " to " + std::to_string(highest));
        }
        return number;
    }
    // Takes the two lower-case spellings alone, so "yes" or "True" is an error.
    bool flag(const YAML::Node& node, const std::string& what) const {
        const std::string value = node.IsScalar() ? node.Scalar() : std::string();
        if (value == "true") return true;
        if (value == "false") return false;
        fail(node.Mark(), what + " must be true or false");
    }
    Milliseconds duration(const YAML::Node& node, const std::string& what,
                          Milliseconds longest = longestDelay) const {
        // No check for negative values is needed, as parseDuration() accepts no sign.
        const std::optional<Milliseconds> value =
            node.IsScalar() ? parseDuration(node.Scalar()) : std::nullopt;
        if (!value || *value > longest) {
            // The wording knows two limits; a caller that passes a third needs its own text here.
            const std::string most = longest == longestDelay ? "1 hour" : "7 days";
            fail(node.Mark(),
                 what + " must be a duration such as 500ms, 2s or 1m, at most " + most);
        }
        return *value;
    }
    // A scalar that must be one of `words`.
    std::string word(const YAML::Node& node, const std::string& what,
                     std::initializer_list<const char*> words) const {
        // Compares exactly, and collects the list for the message along the way; an empty or
        // non-scalar value matches none of the words.
        std::string value = node.IsScalar() ? node.Scalar() : std::string();
        std::string list;
        for (const char* each : words) {
            if (value == each) return value;
            list += (list.empty() ? "" : ", ") + std::string(each);
        }
        fail(node.Mark(), what + " must be one of " + list);
    }

    FaultMatch match(const YAML::Node& node) const {
        map(node, "match");
        checkKeys(node, {"operation", "query", "every", "probability", "times", "after"}, "match");
        FaultMatch match;
        // Looking up a missing key in a const node adds nothing and gives a node that tests false,
        // so each part left out keeps its default.
        if (const YAML::Node op = node["operation"]) {
            const std::string name = text(op, "operation");
            match.operation = dataquery::findOperation(name);
            if (!match.operation) {
                std::string names;
                for (const auto each : dataquery::allOperations()) {
                    names += (names.empty() ? "" : ", ") +
                             std::string(dataquery::operationInfo(each).name);
                }
                fail(op.Mark(), "unknown operation '" + name + "' (" + names + ")");
            }
        }
        if (const YAML::Node query = node["query"]) match.query = text(query, "query");
        if (const YAML::Node every = node["every"]) {
            // The lower bound of 1 matters: FaultPlan::choose() takes a remainder by this number.
            match.every = static_cast<std::uint64_t>(whole(every, "every", 1, 1000000));
        }
        if (const YAML::Node times = node["times"]) {
            match.times = static_cast<std::uint64_t>(whole(times, "times", 1, 1000000000));
        }
        if (const YAML::Node after = node["after"]) {
            // Has the longer limit of 7 days, since it is a time since the start and not a wait of
            // one request.
            match.after = duration(after, "after", latestStart);
        }
        if (const YAML::Node probability = node["probability"]) {
            const std::string value = probability.IsScalar() ? probability.Scalar() : "";
            double number = -1;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars also reads "nan". The range is written as a negated "inside", so that a
            // NaN, for which comparisons are false, is refused too.
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                !(number >= 0.0 && number <= 1.0)) {
                fail(probability.Mark(), "probability must be a number from 0 to 1");
            }
            match.probability = number;
        }
        return match;
    }

    // Maps one key to its action. The result is empty for an unknown key, which rule() reports
    // with the position of the key.
    std::optional<FaultAction> action(const std::string& key, const YAML::Node& node) const {
        if (key == "delay") {
            if (node.IsMap()) {
                checkKeys(node, {"uniform", "lognormal"}, "delay");
                // Catches an empty mapping as well as both keys. After this and checkKeys(), a
                // delay that is not lognormal can be taken as uniform.
                if (node.size() != 1) fail(node.Mark(), "delay is uniform or lognormal, not both");
                if (const YAML::Node spread = node["lognormal"]) return logNormal(spread);
                const YAML::Node range = node["uniform"];
                if (!range || !range.IsSequence() || range.size() != 2) {
                    fail(node.Mark(), "delay: uniform needs two durations, e.g. [50ms, 300ms]");
                }
                DelayFault delay{duration(range[0], "the shortest delay"),
                                 duration(range[1], "the longest delay")};
                // Equal ends are allowed and act as a fixed delay.
                if (delay.longest < delay.shortest) {
                    fail(range[1].Mark(), "the longest delay is shorter than the shortest");
                }
                return delay;
            }
            const Milliseconds fixed = duration(node, "delay");
            // A fixed delay is stored as a range of equal ends, which is how
            // FaultPlan::drawDelay() and describeFault() recognise it.
            return DelayFault{fixed, fixed};
        }
        if (key == "status") {
            map(node, "status");
            checkKeys(node, {"code", "retry-after"}, "status");
            // Tested before the value is read: asking a missing node for its type throws
            // yaml-cpp's own exception, not a FaultRuleError with a position.
            if (!node["code"]) fail(node.Mark(), "status needs a code (400 to 599)");
            StatusFault status;
            status.code = static_cast<int>(whole(node["code"], "the status code", 400, 599));
            if (const YAML::Node retry = node["retry-after"]) {
                // From 0 to 86400 seconds, which is one day; without the key the optional stays
                // empty.
                status.retryAfterSeconds = whole(retry, "retry-after (seconds)", 0, 86400);
            }
            return status;
        }
        if (key == "fault") {
            map(node, "fault");
            checkKeys(node, {"code", "text", "detail"}, "fault");
            SoapFault fault;
            if (const YAML::Node code = node["code"]) {
                fault.code = text(code, "the fault code");
                // Compiled once and kept. "soapenv:Server.Busy" matches, while "Server" without a
                // prefix or one with another prefix does not.
                static const std::regex qualified(R"((soapenv|wsse):[A-Za-z_][A-Za-z0-9_.-]*)");
                if (!std::regex_match(fault.code, qualified)) {
                    fail(code.Mark(),
                         "the fault code must be soapenv:NAME or wsse:NAME (e.g. soapenv:Server)");
                }
            }
            if (!node["text"]) fail(node.Mark(), "fault needs a text (its faultstring)");
            fault.text = text(node["text"], "the fault text");
            if (const YAML::Node detail = node["detail"]) {
                fault.detail = text(detail, "the fault detail");
            }
            return fault;
        }
        if (key == "unsuccessful") return UnsuccessfulFault{text(node, "unsuccessful")};
        if (key == "close") {
            // False is refused instead of being read as no action, since a rule must have one.
            if (!flag(node, "close")) fail(node.Mark(), "close can only be true");
            return CloseFault{};
        }
        if (key == "truncate") {
            // "in-row" leaves the byte count empty, which differs from 0: that cuts before the
            // first byte of the body.
            if (node.IsScalar() && node.Scalar() == "in-row") return TruncateFault{};
            return TruncateFault{static_cast<std::size_t>(
                whole(node, "truncate (in-row, or bytes)", 0, 1000000000))};
        }
        if (key == "malformed") {
            if (!flag(node, "malformed")) fail(node.Mark(), "malformed can only be true");
            return MalformedFault{};
        }
        if (key == "drip") {
            return DripFault{
                static_cast<std::uint64_t>(whole(node, "drip (bytes per second)", 1, 1000000000))};
        }
        if (key == "stall") {
            // "true" leaves the count empty, meaning half of the body. "false" falls through to
            // whole() and is refused there as no number.
            if (node.IsScalar() && node.Scalar() == "true") return StallFault{};
            return StallFault{static_cast<std::size_t>(
                whole(node, "stall (true, or the bytes of the body sent)", 0, 1000000000))};
        }
        if (key == "pause") return PauseFault{duration(node, "pause")};
        if (key == "reset") {
            // word() has limited the value to these three, so the last branch below can stand for
            // mid-body without a test.
            const std::string when = word(node, "reset", {"before-head", "after-head", "mid-body"});
            return ResetFault{when == "before-head"  ? ResetFault::When::beforeHead
                              : when == "after-head" ? ResetFault::When::afterHead
                                                     : ResetFault::When::midBody};
        }
        if (key == "content-type") {
            const std::string type = text(node, "content-type");
            // It becomes a header line: no line break or other control character may pass.
            const bool printable =
                !type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
                    // The cast matters where char is signed: bytes from 0x80 up would be negative
                    // and fail the comparison. So UTF-8 text passes, while tabs, line breaks and
                    // DEL do not.
                    return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
                });
            if (!printable) {
                fail(node.Mark(), "content-type must be a header value without control characters");
            }
            return ContentTypeFault{type};
        }
        // "short" sets shorter to true; word() leaves "long" as the one other value.
        if (key == "length") return LengthFault{word(node, "length", {"short", "long"}) == "short"};
        if (key == "dangling-ids") {
            if (!flag(node, "dangling-ids")) fail(node.Mark(), "dangling-ids can only be true");
            return DanglingIdsFault{};
        }
        if (key == "huge") return huge(node);
        return std::nullopt;
    }

    DelayFault logNormal(const YAML::Node& node) const {
        map(node, "lognormal");
        checkKeys(node, {"median", "sigma"}, "lognormal");
        if (!node["median"] || !node["sigma"]) {
            fail(node.Mark(),
                 "lognormal needs a median and a sigma, e.g. {median: 100ms, sigma: 0.5}");
        }
        // shortest and longest stay 0 here, as a sigma above 0 is what marks the delay as
        // log-normal for the draw and the description.
        DelayFault delay;
        delay.median = duration(node["median"], "the median");
        const std::string value = node["sigma"].IsScalar() ? node["sigma"].Scalar() : "";
        double sigma = -1;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), sigma);
        // Zero is refused because a sigma of 0 would select the uniform branch of the draw, where
        // both ends are 0, and give no delay. The negated range turns away a NaN as well.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
            !(sigma > 0.0 && sigma <= 5.0)) {
            fail(node["sigma"].Mark(), "sigma must be a number above 0, at most 5");
        }
        delay.sigma = sigma;
        return delay;
    }

    HugeFault huge(const YAML::Node& node) const {
        map(node, "huge");
        checkKeys(node, {"rows", "bytes"}, "huge");
        // Exactly one key, so in the branch without rows the bytes are present and can be read
        // without a test.
        if (node.size() != 1) fail(node.Mark(), "huge takes rows or bytes, e.g. {rows: 100000}");
        HugeFault huge;
        if (const YAML::Node rows = node["rows"]) {
            // Bounded by maxHugeRows, far lower than the limit for bytes, because rows are built
            // in memory while padding is made as it goes out.
            huge.rows = static_cast<std::size_t>(
                whole(rows, "huge rows", 1, static_cast<std::int64_t>(maxHugeRows)));
        } else {
            huge.bytes = static_cast<std::uint64_t>(
                whole(node["bytes"], "huge bytes", 1, static_cast<std::int64_t>(mostHugeBytes)));
        }
        return huge;
    }

    std::string origin_;
    bool isOption_;
};

// Turns a syntax error of yaml-cpp into a FaultRuleError with the reader's kind of position, so
// both sorts of mistake look alike to the user.
YAML::Node loadRuleText(const RuleReader& reader, const std::string& text) {
    try {
        return YAML::Load(text);
    } catch (const YAML::ParserException& e) {
        reader.fail(e.mark, e.msg);
    }
}

std::string formatMilliseconds(Milliseconds value) {
    return std::to_string(value.count()) + "ms";
}

}  // namespace

// The whole text must match, so a bare number, a sign, a space or a fourth decimal gives none.
// "1.5s" splits into "1", ".5" and "s" and becomes 1.5 * 1000 = 1500 ms.
std::optional<Milliseconds> parseDuration(const std::string& text) {
    static const std::regex form(R"(([0-9]{1,9})(\.[0-9]{1,3})?(ms|s|m|h))");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) return std::nullopt;
    const std::string unit = parts[3];
    const double scale = unit == "ms"  ? 1.0
                         : unit == "s" ? 1000.0
                         : unit == "m" ? 60000.0
                                       : 3600000.0;
    const double number = std::stod(parts[1].str() + (parts[2].matched ? parts[2].str() : ""));
    // Nine digits of hours come to about 3.6e15 ms, which fits in 64 bits. Fractions of a
    // millisecond are rounded, so "0.4ms" is 0.
    return Milliseconds(static_cast<std::int64_t>(std::llround(number * scale)));
}

// A file that cannot be opened has no position to name and gets its own message; a syntax error is
// reported through the reader.
std::vector<FaultRule> readFaultFile(const std::string& path) {
    const RuleReader reader(path, false);
    YAML::Node document;
    try {
        document = YAML::LoadFile(path);
    } catch (const YAML::BadFile&) {
        throw FaultRuleError("cannot read the fault file '" + path + "'");
    } catch (const YAML::ParserException& e) {
        reader.fail(e.mark, e.msg);
    }
    // An empty file loads as a null node and ends here. The test for a mapping comes first, so
    // that the key is looked up in a mapping alone.
    if (!document.IsMap() || !document["faults"]) {
        reader.fail(document.Mark(), "the file must hold 'faults:' with a list of rules");
    }
    // Other top-level keys are errors, so that a misplaced rule or setting is not passed over in
    // silence.
    for (const auto& entry : document) {
        if (entry.first.Scalar() != "faults") {
            reader.fail(entry.first.Mark(),
                        "unknown key '" + entry.first.Scalar() + "' (the file holds faults:)");
        }
    }
    const YAML::Node list = document["faults"];
    // "faults:" with nothing after it is null and refused, while an empty list [] is accepted and
    // gives no rules.
    if (!list.IsSequence()) reader.fail(list.Mark(), "faults must be a list of rules");
    std::vector<FaultRule> rules;
    for (const YAML::Node& node : list) rules.push_back(reader.rule(node));
    return rules;
}

// Keeps the order of the sources, which matters because the first rule that acts wins: after a
// file of two rules, an option becomes rule 3. An error in one source throws away what was read
// from the others.
std::vector<FaultRule> readFaultSources(const std::vector<FaultSource>& sources) {
    std::vector<FaultRule> rules;
    for (const FaultSource& source : sources) {
        if (source.isFile) {
            std::vector<FaultRule> read = readFaultFile(source.text);
            std::move(read.begin(), read.end(), std::back_inserter(rules));
        } else {
            rules.push_back(parseFaultOption(source.text));
        }
    }
    return rules;
}

// The option's text is part of the message: for {delay: 5x} it starts with "--fault '{delay: 5x}'
// at column 9: ", pointing at the 5.
FaultRule parseFaultOption(const std::string& text) {
    const RuleReader reader("--fault '" + text + "'", true);
    return reader.rule(loadRuleText(reader, text));
}

std::string describeFault(const FaultAction& action) {
    struct Describe {
        std::string operator()(const DelayFault& d) const {
            // Tested first, because a log-normal delay has both ends at 0 and would otherwise read
            // as "delay 0ms".
            if (d.sigma > 0) {
                return "delay log-normal around " + formatMilliseconds(d.median);
            }
            if (d.shortest == d.longest) return "delay " + formatMilliseconds(d.shortest);
            return "delay " + formatMilliseconds(d.shortest) + " to " +
                   formatMilliseconds(d.longest);
        }
        std::string operator()(const StatusFault& s) const {
            return "status " + std::to_string(s.code);
        }
        std::string operator()(const SoapFault& f) const { return "soap fault " + f.code; }
        std::string operator()(const UnsuccessfulFault&) const { return "unsuccessful"; }
        std::string operator()(const CloseFault&) const { return "close"; }
        std::string operator()(const TruncateFault& t) const {
            if (!t.bytes) return "truncate in a row";
            return "truncate after " + std::to_string(*t.bytes) + " bytes";
        }
        std::string operator()(const MalformedFault&) const { return "malformed"; }
        std::string operator()(const DripFault& d) const {
            return "drip " + std::to_string(d.bytesPerSecond) + " bytes/s";
        }
        std::string operator()(const StallFault& s) const {
            return s.bytes ? "stall after " + std::to_string(*s.bytes) + " bytes"
                           : std::string("stall half-way");
        }
        std::string operator()(const PauseFault& p) const {
            return "pause " + formatMilliseconds(p.length);
        }
        std::string operator()(const ResetFault& r) const {
            switch (r.when) {
                case ResetFault::When::beforeHead:
                    return "reset before the head";
                case ResetFault::When::afterHead:
                    return "reset after the head";
                case ResetFault::When::midBody:
                    // Leaves the switch for the return after it, so that the function ends with a
                    // value on every path.
                    break;
            }
            return "reset mid-body";
        }
        std::string operator()(const ContentTypeFault& c) const {
            return "content-type " + c.contentType;
        }
        std::string operator()(const LengthFault& l) const {
            return l.shorter ? "length: body shorter than announced"
                             : "length: body longer than announced";
        }
        std::string operator()(const DanglingIdsFault&) const { return "dangling ids"; }
        std::string operator()(const HugeFault& h) const {
            // The reader fills one of the two; value_or() covers a HugeFault made elsewhere with
            // neither, which reads as 0 bytes.
            return h.rows ? "huge " + std::to_string(*h.rows) + " rows"
                          : "huge " + std::to_string(h.bytes.value_or(0)) + " bytes";
        }
    };
    return std::visit(Describe{}, action);
}

}  // namespace mock
