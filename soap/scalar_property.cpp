/*
 * Joins surrogate references first, then lets the slot's kind pick the parser.
 */
#include "soap/scalar_property.h"

#include "soap/property_visitor.h"
#include "soap/scalar_text.h"
#include "soap/text_encoding.h"

namespace soap {

void setScalarFromText(Remotable& record, const PropertyInfo& p, std::string text) {
    joinSurrogatePairs(text);
    // Parsing comes before set(), so when a parser throws, the property keeps the value it had.
    visitSlot(p, record,
              Overloaded{
                  [&](const IntegerSlot& slot) { slot.set(parseInteger(text)); },
                  [&](const BooleanSlot& slot) { slot.set(parseBoolean(text)); },
                  [&](const TextSlot& slot) { slot.set(std::move(text)); },
                  [](const auto&) {},
              });
}

}  // namespace soap
