// Records as JSON: what --json prints.
#pragma once

#include <nlohmann/json.hpp>

#include "shell/app/call_outcome.h"
#include "shell/app/result_table.h"
#include "soap/remotable.h"

namespace shell {

// An object with the record's properties under their XML names in declaration order
// (inherited first); arrays as lists, an absent record or array slot as null, integers as
// numbers, Booleans as true/false. A null record gives null.
nlohmann::ordered_json recordToJson(const soap::Remotable* record);

// A fault as --json reports it: {"fault": {"code": ..., "text": ...}}.
nlohmann::ordered_json faultToJson(const FaultOutcome& fault);

// The same document as jsonDocument(recordToJson(record)) (json_output.h), written piece
// by piece as it is formatted, so no tree of the whole result is built first.
void writeJson(const soap::Remotable* record, const TextSink& out);

}  // namespace shell
