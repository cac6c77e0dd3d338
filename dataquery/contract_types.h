// Every record class, array type and element class of the contract once, in the order
// they are registered: the namespace each lives in, the name written for it, and the
// properties whose XML name differs from their own.
#pragma once

#include <span>
#include <string_view>

#include "soap/type_info.h"

namespace dataquery {

// Records live in the type namespace; arrays and their element classes in the array one.
enum class TypeSpace { records, arrays };

struct PropertyRename {
    std::string_view property;
    std::string_view wireName;
};

struct ContractType {
    const soap::TypeInfo* type;
    TypeSpace space;
    std::string_view extName;  // written instead of the type's own name when not empty
    std::span<const PropertyRename> renames{};
};

// In registration order.
std::span<const ContractType> contractTypes();

}  // namespace dataquery
