// The latency histogram as JSON, to keep a run's latencies and add up runs from several
// machines:
//   {"unit":"us","lowest":1,"highest":3600000000,"significantDigits":3,"count":N,"min":..,
//    "max":..,"sum":..,"clamped":..,"counts":[[index,count],...]}
// where counts holds the non-empty slots in ascending index order.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/load/latency_histogram.h"

namespace shell {

// A JSON histogram that cannot be read; the message names what is wrong.
class HistogramJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::ordered_json histogramToJson(const LatencyHistogram& histogram);

// The histogram the JSON describes, equal to the one histogramToJson() was given. Refuses
// (HistogramJsonError) another unit, range or precision, a member missing, unknown or of the
// wrong kind, an index outside the range or out of order, a negative count, counts that do
// not add up to the count, and a min, max, sum or clamped the counts cannot have.
LatencyHistogram histogramFromJson(const nlohmann::ordered_json& json);
// The same from JSON text; text that is not JSON is refused too.
LatencyHistogram histogramFromJsonText(const std::string& text);

}  // namespace shell
