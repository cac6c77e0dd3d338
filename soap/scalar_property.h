// A scalar property set from the text a message carries for it: references to surrogate
// halves joined into their character, integers and booleans parsed (raising what the
// parsers raise). Records and arrays are no scalars: left alone.
#pragma once

#include <string>

#include "soap/remotable.h"

namespace soap {

void setScalarFromText(Remotable& record, const PropertyInfo& p, std::string text);

}  // namespace soap
