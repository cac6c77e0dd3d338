// The value encoder: writes values into request documents and reads them back out
// of response documents. The writer and the reader keep their own per-message state.
#pragma once

#include "soap/value_reader.h"
#include "soap/value_writer.h"

namespace soap {

class ValueEncoder {
public:
    explicit ValueEncoder(TypeRegistry& types) : writer_(types), reader_(types) {}

    void writeValue(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                    const TypeInfo& type, const Value& value) {
        writer_.writeValue(anchor, parent, name, type, value);
    }
    // Reads a record value: the reference is followed, nil gives null.
    std::shared_ptr<Remotable> readValue(pugi::xml_node element, const TypeInfo& type) {
        return reader_.readRecord(element, type);
    }

protected:
    ValueWriter writer_;
    ValueReader reader_;
};

}  // namespace soap
