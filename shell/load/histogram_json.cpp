/*
 * Writes a latency histogram as JSON and reads it back, refusing a document that does not fit this
 * program's slot layout. Reading narrows step by step: the text is parsed, the member names are
 * checked, then the unit and range, then each count pair, and last fromCounts() judges counts and
 * summary together. Failed checks end in refuse(), which gives them one exception type and one
 * message prefix.
 */
#include "shell/load/histogram_json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace shell {

namespace {

using Json = nlohmann::ordered_json;

// The names the reader accepts. A member added to histogramToJson() must be added here too, or the
// reader refuses the writer's own output.
constexpr std::array<std::string_view, 10> members = {
    "unit", "lowest", "highest", "significantDigits", "count",
    "min",  "max",    "sum",     "clamped",           "counts"};

// Being noreturn lets a function that answers a value end in this call, as the catch in
// histogramFromJson() does.
[[noreturn]] void refuse(const std::string& what) {
    throw HistogramJsonError("latency histogram: " + what);
}

// The reference points into `json`, which must outlive it.
const Json& member(const Json& json, std::string_view name) {
    const auto found = json.find(std::string(name));
    if (found == json.end()) refuse("member \"" + std::string(name) + "\" is missing");
    return *found;
}

// A whole number that fits an int64 (JSON's 3.0 or 1e3 is not one).
std::int64_t integer(const Json& value, const std::string& what) {
    // Must come before the signed case: is_number_integer() is true for unsigned values as well,
    // and reading 9223372036854775808 as an int64 would give a negative number instead of a
    // refusal.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            refuse(what + " " + std::to_string(unsignedValue) + " is too large");
        return static_cast<std::int64_t>(unsignedValue);
    }
    // Negative whole numbers pass; a caller that cannot take them checks the sign itself.
    if (!value.is_number_integer()) refuse(what + " is not a whole number: " + value.dump());
    return value.get<std::int64_t>();
}

std::int64_t integerMember(const Json& json, std::string_view name) {
    return integer(member(json, name), "\"" + std::string(name) + "\"");
}

std::int64_t nonNegativeMember(const Json& json, std::string_view name) {
    const std::int64_t value = integerMember(json, name);
    if (value < 0) refuse("\"" + std::string(name) + "\" is negative: " + std::to_string(value));
    return value;
}

void expect(const Json& json, std::string_view name, std::int64_t wanted) {
    const std::int64_t value = integerMember(json, name);
    if (value != wanted)
        refuse("\"" + std::string(name) + "\" is " + std::to_string(value) + ", not " +
               std::to_string(wanted) + " as this client's histograms have");
}

}  // namespace

Json histogramToJson(const LatencyHistogram& histogram) {
    const LatencyHistogram::Summary summary = histogram.summary();
    Json counts = Json::array();
    // Slots 7 and 9 holding 2 and 5 values become [[7,2],[9,5]]; empty slots are left out.
    for (const LatencyHistogram::Bucket& bucket : histogram.nonEmpty())
        counts.push_back(Json::array({bucket.index, bucket.count}));
    // Each inner pair begins with a string, so the library makes an object of the list, and
    // ordered_json keeps the members in this order.
    return Json{{"unit", "us"},
                {"lowest", LatencyHistogram::lowest},
                {"highest", LatencyHistogram::highest},
                {"significantDigits", LatencyHistogram::significantDigits},
                {"count", histogram.count()},
                {"min", summary.min},
                {"max", summary.max},
                {"sum", summary.sum},
                {"clamped", summary.clamped},
                {"counts", std::move(counts)}};
}

LatencyHistogram histogramFromJson(const Json& json) {
    if (!json.is_object()) refuse("not a JSON object but " + std::string(json.type_name()));
    for (const auto& [name, value] : json.items()) {
        static_cast<void>(value);
        if (std::find(members.begin(), members.end(), name) == members.end())
            refuse("unknown member \"" + name + "\"");
    }
    const Json& unit = member(json, "unit");
    // The kind is tested first because get<std::string>() on a number or null throws the library's
    // own exception, not a HistogramJsonError.
    if (!unit.is_string() || unit.get<std::string>() != "us")
        refuse("\"unit\" is " + unit.dump() + ", not \"us\"");
    // A slot index stands for the same latencies only under the same range and precision, so other
    // settings are refused, not converted.
    expect(json, "lowest", LatencyHistogram::lowest);
    expect(json, "highest", LatencyHistogram::highest);
    expect(json, "significantDigits", LatencyHistogram::significantDigits);
    const std::int64_t count = nonNegativeMember(json, "count");
    LatencyHistogram::Summary summary;
    summary.min = nonNegativeMember(json, "min");
    summary.max = nonNegativeMember(json, "max");
    summary.sum = nonNegativeMember(json, "sum");
    summary.clamped = nonNegativeMember(json, "clamped");

    const Json& countsJson = member(json, "counts");
    if (!countsJson.is_array()) refuse("\"counts\" is not an array but " + countsJson.dump());
    std::vector<LatencyHistogram::Bucket> counts;
    counts.reserve(countsJson.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < countsJson.size(); ++i) {
        const Json& pair = countsJson[i];
        const std::string where = "counts[" + std::to_string(i) + "]";
        // The size must be known before pair[0] and pair[1] are read, since indexing a const array
        // past its end is undefined.
        if (!pair.is_array() || pair.size() != 2)
            refuse(where + " is not an [index, count] pair: " + pair.dump());
        // The index is only checked to be a whole number here; fromCounts() receives it as it
        // stands.
        const LatencyHistogram::Bucket bucket{integer(pair[0], where + " index"),
                                              integer(pair[1], where + " count")};
        if (bucket.count < 0) refuse(where + " count is negative: " + std::to_string(bucket.count));
        // Answers true when the sum does not fit, where a plain signed addition would be
        // undefined. Negative counts are already refused, so the total never falls.
        if (__builtin_add_overflow(total, bucket.count, &total))
            refuse("the counts add up to more than an int64 holds");
        counts.push_back(bucket);
    }
    // The pairs [7,2] and [9,5] need a "count" of 7; an empty array needs 0.
    if (total != count)
        refuse("the counts add up to " + std::to_string(total) + ", not \"count\" " +
               std::to_string(count));
    try {
        return LatencyHistogram::fromCounts(counts, summary);
    } catch (const std::invalid_argument& error) {
        // Passes the reason on as a HistogramJsonError, so callers need not catch invalid_argument
        // too.
        refuse(error.what());
    }
}

LatencyHistogram histogramFromJsonText(const std::string& text) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& error) {
        refuse(std::string("not JSON: ") + error.what());
    }
    // Called outside the try, which covers parsing alone; empty text already fails there.
    return histogramFromJson(json);
}

}  // namespace shell
