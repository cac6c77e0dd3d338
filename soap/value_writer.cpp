/*
 * Builds SOAP-encoded values in a pugixml tree. writeValue picks the form: a scalar becomes a
 * typed text element, an array goes item by item, and a record is written either inline or, when
 * asMultiRef allows, as an element with an id under the anchor, with an href left at the place of
 * use. writeContent walks a record's properties and leads back into the same methods, so a graph
 * is written depth first. Prefixes, ids, the table of written records and the stack of open inline
 * records belong to one message, so reset() has to come between messages.
 */
#include "soap/value_writer.h"

#include "soap/errors.h"
#include "soap/property_visitor.h"
#include "soap/scalar_text.h"
#include "soap/writable_text.h"
#include "soap/xml_names.h"

namespace soap {

namespace {

// Element and attribute names are assembled here; pugixml copies them.
std::string qualified(std::string_view prefix, std::string_view name) {
    std::string q;
    q.reserve(prefix.size() + 1 + name.size());
    q.append(prefix).append(":").append(name);
    return q;
}

// A prefix declared with an empty value counts as unbound here, because resolvePrefix answers an
// empty text in both cases.
bool isBound(pugi::xml_node anchor, std::string_view prefix) {
    return !xml::resolvePrefix(anchor, prefix).empty();
}

// A text XML cannot carry would make the whole request ill-formed: refuse it here, naming
// the element or attribute, never the text (it may be a password).
std::string writableText(std::string_view owner, std::string_view text) {
    if (const auto problem = unwritableTextProblem(text)) {
        throw SoapMessageError("The text of " + std::string(owner) + " " + *problem +
                               ", which XML cannot carry");
    }
    return std::string(text);
}

}  // namespace

// Only a reference to the registry is kept, so the registry must outlive the writer.
ValueWriter::ValueWriter(TypeRegistry& types) : types_(types) {
    types.freeze();
}

void ValueWriter::reset() {
    prefixCounter_ = 0;
    nextId_ = 1;
    // The table is keyed by record address. An entry kept from an earlier message would turn a
    // record at that address into an href to an id the new document does not contain.
    objectTable_.clear();
    writing_.clear();
    // These entries are keyed by pugixml node addresses, which mean nothing once another document
    // is being written.
    knownPrefixes_.clear();
}

std::string ValueWriter::prefixFor(pugi::xml_node anchor, std::string_view ns) {
    // A message needs few namespaces but asks for them at every value: the answer for an
    // anchor stays the same, since declarations are only ever added.
    for (const KnownPrefix& known : knownPrefixes_) {
        if (known.anchor == anchor.internal_object() && known.ns == ns) return known.prefix;
    }
    std::string prefix;
    for (pugi::xml_node n = anchor; n.type() == pugi::node_element && prefix.empty();
         n = n.parent()) {
        for (pugi::xml_attribute a : n.attributes()) {
            const std::string_view name = a.name();
            // Default declarations (plain xmlns) are passed over, since callers need a real prefix
            // to build names and type values such as NS1:name. The walk goes from the anchor
            // outwards, so the nearest declaration is taken.
            if (name.starts_with("xmlns:") && xml::equalsIgnoreCase(a.value(), ns)) {
                prefix = name.substr(6);
                break;
            }
        }
    }
    if (prefix.empty()) prefix = declarePrefix(anchor, ns);
    knownPrefixes_.push_back({anchor.internal_object(), std::string(ns), prefix});
    return prefix;
}

std::string ValueWriter::declarePrefix(pugi::xml_node element, std::string_view ns) {
    std::string prefix;
    // Numbers whose prefix is already bound in scope are skipped: if the envelope binds NS1, the
    // first generated prefix is NS2. Reusing NS1 would change the meaning of names below this
    // element.
    do {
        prefix = "NS" + std::to_string(++prefixCounter_);
    } while (isBound(element, prefix));
    element.append_attribute(("xmlns:" + prefix).c_str()).set_value(std::string(ns).c_str());
    return prefix;
}

void ValueWriter::writeValue(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                             const TypeInfo& type, const Value& value) {
    // A null record becomes a nil element, whereas a null array becomes an array of size 0. Arrays
    // passed here get a container element, because unbounded is false.
    std::visit(
        Overloaded{
            [&](std::int32_t v) { writeScalar(anchor, parent, name, type, integerText(v)); },
            [&](bool v) { writeScalar(anchor, parent, name, type, booleanText(v)); },
            [&](std::string_view v) { writeScalar(anchor, parent, name, type, v); },
            [&](const Remotable* record) {
                if (record != nullptr) {
                    writeTopRecord(anchor, parent, name, *record);
                } else {
                    writeNil(parent, name);
                }
            },
            [&](const ArrayBase* array) { writeArray(anchor, parent, name, type, array, false); },
        },
        value);
}

void ValueWriter::writeScalar(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                              const TypeInfo& type, std::string_view text) {
    pugi::xml_node element = parent.append_child(std::string(name).c_str());
    const WireName wire = types_.typeToWire(type);
    element.append_attribute("xsi:type")
        .set_value(qualified(prefixFor(anchor, wire.uri), wire.name).c_str());
    // An empty text leaves the element with its type and no child, which sets an empty string
    // apart from a nil element.
    if (!text.empty()) {
        element.append_child(pugi::node_pcdata).set_value(writableText(name, text).c_str());
    }
}

void ValueWriter::writeNil(pugi::xml_node parent, std::string_view name) {
    parent.append_child(std::string(name).c_str()).append_attribute("xsi:nil").set_value("true");
}

bool ValueWriter::asMultiRef(const TypeInfo& cls) {
    // Records in the Header stay inline whatever the class says. Elsewhere the option must be on,
    // the class must not forbid it, and its wire type must not be scalar.
    if ((options & MultiRefObjects) == 0 || (options & WritingHeader) != 0) return false;
    if (types_.multiRefOf(cls) == MultiRef::Never) return false;
    return !types_.classToWire(cls).isScalar;
}

// Refuses a record that is already open further up, as writing a cycle inline would never end.
// Comparison is by address and covers open records only, so the same record may appear twice side
// by side and is then written out twice.
void ValueWriter::enterInline(const Remotable& record) {
    for (const Remotable* r : writing_) {
        if (r == &record) {
            throw SoapMessageError(
                "Must enable multiref output for objects when serializing a graph of objects - (" +
                std::string(record.typeInfo().name) + ")");
        }
    }
    writing_.push_back(&record);
}

// A record written as a parameter or an array item.
void ValueWriter::writeTopRecord(pugi::xml_node anchor, pugi::xml_node parent,
                                 std::string_view name, const Remotable& record) {
    const TypeInfo& cls = record.typeInfo();
    const WireName wire = types_.classToWire(cls);
    if (asMultiRef(cls)) {
        // A record met before is not written again, so both places carry the same href and the
        // receiver can see that they share one object.
        auto known = objectTable_.find(&record);
        const int id = known != objectTable_.end()
                           ? known->second
                           : writeMultiRef(anchor, record, wire.name, wire.uri);
        parent.append_child(std::string(name).c_str())
            .append_attribute("href")
            .set_value(("#" + std::to_string(id)).c_str());
        return;
    }
    writeInlineRecord(anchor, parent, name, wire.uri, record, true);
}

void ValueWriter::writeRecordProperty(pugi::xml_node anchor, pugi::xml_node element,
                                      std::string_view name, const TypeInfo& declared,
                                      const Remotable* record, bool unprefixed) {
    if (record == nullptr) {
        writeNil(element, name);
        return;
    }
    // The declared class decides the namespace and whether a reference is used, while the xsi:type
    // comes from the record's own class. A subclass instance in a base-class property therefore
    // still names its real type.
    const WireName wire = types_.classToWire(declared);
    if (asMultiRef(declared)) {
        pugi::xml_node reference = element.append_child(std::string(name).c_str());
        auto known = objectTable_.find(record);
        // A record first reached through a property has its id element named after that property;
        // writeTopRecord uses the class's wire name instead. Later references go by id alone.
        const int id = known != objectTable_.end() ? known->second
                                                   : writeMultiRef(anchor, *record, name, wire.uri);
        reference.append_attribute("href").set_value(("#" + std::to_string(id)).c_str());
        return;
    }
    writeInlineRecord(anchor, element, name, wire.uri, *record, unprefixed);
}

int ValueWriter::writeMultiRef(pugi::xml_node anchor, const Remotable& record,
                               std::string_view name, std::string_view ns) {
    const int id = nextId_++;
    const std::string prefix = prefixFor(anchor, ns);
    pugi::xml_node element = anchor.append_child(qualified(prefix, name).c_str());
    // The id must be registered before the content is written, because that is what ends a cycle.
    // With A pointing to B and B back to A, A takes id 1, B takes id 2, and B's property finds A
    // in the table and becomes href #1.
    objectTable_.emplace(&record, id);
    element.append_attribute("id").set_value(std::to_string(id).c_str());
    setType(anchor, element, record.typeInfo());
    // Passing false gives records nested inline below this element prefixed names.
    writeContent(anchor, element, record, false);
    return id;
}

pugi::xml_node ValueWriter::writeInlineRecord(pugi::xml_node anchor, pugi::xml_node parent,
                                              std::string_view name, std::string_view ns,
                                              const Remotable& record, bool unprefixed) {
    enterInline(record);
    // An inline record written first uses up 1, so a multi-reference element after it gets id 2.
    ++nextId_;  // every record takes an identifier, written or not
    const std::string elementName =
        unprefixed ? std::string(name) : qualified(prefixFor(anchor, ns), name);
    pugi::xml_node element = parent.append_child(elementName.c_str());
    setType(anchor, element, record.typeInfo());
    writeContent(anchor, element, record, unprefixed);
    // Balances enterInline. If the content throws, the record stays on the stack until reset()
    // clears it.
    writing_.pop_back();
    return element;
}

void ValueWriter::setType(pugi::xml_node anchor, pugi::xml_node element, const TypeInfo& type) {
    const WireName wire = types_.classToWire(type);
    element.append_attribute("xsi:type")
        .set_value(qualified(prefixFor(anchor, wire.uri), wire.name).c_str());
}

void ValueWriter::writeContent(pugi::xml_node anchor, pugi::xml_node element,
                               const Remotable& record, bool unprefixed) {
    for (const WireProperty& wp : types_.wirePropertiesOf(record.typeInfo())) {
        const PropertyInfo& p = *wp.info;
        // An optional property that its isStored test reports as unset is left out altogether, not
        // written as nil. Without such a test it is written like the others.
        if (p.has(ixOptional) && p.isStored != nullptr && !p.isStored(record)) continue;
        // Scalars go as the element's text, an attribute or a child element.
        const auto scalar = [&](std::string_view text) {
            // The text flag is tested before the attribute one, so it wins if both are set.
            // Neither of these forms carries an xsi:type; only the child element does.
            if (p.has(ixText)) {
                if (!text.empty()) {
                    element.append_child(pugi::node_pcdata)
                        .set_value(writableText(record.typeInfo().name, text).c_str());
                }
            } else if (p.isAttribute()) {
                element.append_attribute(wp.wireName.c_str())
                    .set_value(writableText(wp.wireName, text).c_str());
            } else {
                writeScalar(anchor, element, wp.wireName, *p.type, text);
            }
        };
        visitValue(
            p, record,
            Overloaded{
                [&](std::int32_t v) { scalar(integerText(v)); },
                [&](bool v) { scalar(booleanText(v)); },
                [&](const std::string& v) { scalar(v); },
                [&](const Remotable* nested) {
                    writeRecordProperty(anchor, element, wp.wireName, *p.type, nested, unprefixed);
                },
                [&](const ArrayBase& array) {
                    // The array is passed by address and is never null here, so an empty unbounded
                    // array adds nothing to the record's element.
                    writeArray(anchor, element, wp.wireName, *p.type, &array, p.has(ixUnbounded));
                },
            });
    }
}

void ValueWriter::writeArray(pugi::xml_node anchor, pugi::xml_node parent, std::string_view name,
                             const TypeInfo& arrayType, const ArrayBase* array, bool unbounded) {
    const std::size_t size = array != nullptr ? array->size() : 0;  // null: an empty array
    pugi::xml_node container = parent;
    if (!unbounded) {
        const WireName item = types_.wireNameOf(*arrayType.element);
        container = parent.append_child(std::string(name).c_str());
        // The container says only that it is an array; the item type and length go into arrayType.
        // Three items of a type T under prefix NS1 give NS1:T[3].
        container.append_attribute("xsi:type").set_value("SOAP-ENC:Array");
        const std::string arrayTypeText =
            qualified(prefixFor(anchor, item.uri), item.name) + "[" + std::to_string(size) + "]";
        container.append_attribute("SOAP-ENC:arrayType").set_value(arrayTypeText.c_str());
    }
    // Unbounded items have no container: each one is a child of the record's element and repeats
    // the property name.
    const std::string_view itemName = unbounded ? name : "item";
    for (std::size_t i = 0; i < size; ++i) {
        if (const Remotable* item = array->get(i)) {
            writeTopRecord(anchor, container, itemName, *item);
        } else {
            // A null item still takes its place as a nil element, which keeps later items at their
            // index and the written length true.
            writeNil(container, itemName);
        }
    }
}

}  // namespace soap
