// A record's properties as they travel: inherited ones first, each with its XML name.
#pragma once

#include <string>
#include <vector>

#include "soap/type_info.h"

namespace shell {

struct WireProperty {
    const soap::PropertyInfo* info;
    std::string wireName;
};

// Every property of the class, those of its bases first, in declaration order, under the
// names the type registry gives them for this class (`type_` as "type").
std::vector<WireProperty> wirePropertiesOf(const soap::TypeInfo& type);

}  // namespace shell
