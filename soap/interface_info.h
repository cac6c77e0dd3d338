// The static description of a service interface: its operations, their parameters
// and results. The proxy calls every operation through one generic routine that
// works from this description.
#pragma once

#include <span>
#include <string_view>

#include "soap/type_info.h"

namespace soap {

struct ParameterInfo {
    std::string_view name;
    const TypeInfo* type;
};

struct OperationInfo {
    std::string_view name;
    std::span<const ParameterInfo> parameters;
    const TypeInfo* result;  // a record class
    std::string_view description;
};

struct InterfaceInfo {
    std::string_view name;
    std::string_view module;
    std::string_view id;  // the interface identity, unique in the system
    std::span<const OperationInfo> operations;
};

}  // namespace soap
