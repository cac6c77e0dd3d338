// Records as JSON: what --json prints.
#pragma once

#include <nlohmann/json.hpp>

#include "soap/remotable.h"

namespace shell {

// An object with the record's properties under their XML names in declaration order
// (inherited first); arrays as lists, an absent record or array slot as null, integers as
// numbers, Booleans as true/false. A null record gives null.
nlohmann::ordered_json recordToJson(const soap::Remotable* record);

}  // namespace shell
