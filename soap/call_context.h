// What one call carries: its argument values in the operation's declared order, and
// the result record the response brought (or none).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "soap/remotable.h"

namespace soap {

// A value to write: a scalar, a record (null for none) or an array (null for an empty one).
using Value =
    std::variant<std::int32_t, bool, std::string_view, const Remotable*, const ArrayBase*>;

struct CallContext {
    std::vector<Value> arguments;
    std::shared_ptr<Remotable> result;
};

}  // namespace soap
