// The --params file: a JSON object describing a whole DataQueryParams record.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "dataquery/call.h"
#include "dataquery/records.h"

namespace shell {

// A JSON text that does not describe the record; the message names the place.
class ParamsJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills the record from a JSON object whose members are its properties under their XML
// names (those of --json output). Members left out keep their defaults; a nested record
// is an object or null, an array a list of objects (or nulls) built as the array's
// element class. Raises ParamsJsonError for an unknown member or a value of the wrong
// kind; `where` names the record in the message.
void fillRecordFromJson(soap::Remotable& record, const nlohmann::json& json,
                        const std::string& where);

// Parses the text into a new DataQueryParams.
dataquery::DataQueryParams paramsFromJson(const std::string& text);

// The file's text as it is; ParamsJsonError when it cannot be read.
std::string readParamsText(const std::string& path);

// The record the call's params text describes (an empty text describes the empty record).
dataquery::DataQueryParams paramsOf(const dataquery::Call& call);

}  // namespace shell
