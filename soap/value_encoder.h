// The value encoder: writes values into request documents; the writer keeps its own
// per-message state. Responses are read by ResponseReader as they arrive.
#pragma once

#include "soap/value_writer.h"

namespace soap {

class ValueEncoder {
public:
    explicit ValueEncoder(TypeRegistry& types) : writer_(types) {}

    void writeValue(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                    const TypeInfo& type, const Value& value) {
        writer_.writeValue(anchor, parent, name, type, value);
    }

protected:
    ValueWriter writer_;
};

}  // namespace soap
