#include "soap/value_reader.h"

#include <cstring>

#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/property_visitor.h"
#include "soap/scalar_property.h"
#include "soap/text_encoding.h"
#include "soap/xml_names.h"
#include "soap/xml_writer.h"

namespace soap {

namespace {

pugi::xml_node firstChildNamed(pugi::xml_node element, std::string_view name) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && xml::localName(child.name()) == name) {
            return child;
        }
    }
    return {};
}

}  // namespace

ValueReader::ValueReader(TypeRegistry& types) : types_(types) {
    types.freeze();
}

void ValueReader::indexDocument(pugi::xml_node root) {
    clear();
    idIndex_.build(root);
}

void ValueReader::clear() {
    idIndex_.clear();
    otherDecoded_.clear();
    classes_.clear();
    scopes_.clear();
}

ValueReader::Markers ValueReader::scan(pugi::xml_node element) {
    Markers m;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name == "href") {
            m.href = a.value();
        } else if (name == "id") {
            m.hasId = true;
        } else if (name == "type") {
            m.unqualifiedType = a;
        } else if (const auto colon = name.find(':'); colon != std::string_view::npos) {
            const std::string_view local = name.substr(colon + 1);
            if (local == "type") {
                if (m.typeCount < 3) m.typeCandidates[m.typeCount++] = a;
            } else if ((local == "nil" || local == "NULL") && !m.nil &&
                       xml::isTrueFlag(a.value())) {
                m.nil = namespaceAt(element, name.substr(0, colon)) == ns::xsi;
            }
        }
    }
    return m;
}

IdIndex::Entry* ValueReader::referred(const Markers& markers) {
    if (markers.href == nullptr || markers.href[0] != '#' || markers.href[1] == 0) return nullptr;
    return idIndex_.find(markers.href + 1);
}

std::string_view ValueReader::namespaceAt(pugi::xml_node element, std::string_view prefix) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (std::strncmp(name, "xmlns", 5) != 0) continue;
        if (prefix.empty() ? name[5] == 0
                           : (name[5] == ':' && std::string_view(name + 6) == prefix)) {
            return a.value();
        }
    }
    const pugi::xml_node parent = element.parent();
    if (parent.type() != pugi::node_element) return xml::resolvePrefix(element, prefix);
    auto [it, added] = scopes_.try_emplace({parent.internal_object(), prefix});
    if (added) it->second = xml::resolvePrefix(parent, prefix);
    return it->second;
}

std::string ValueReader::textOf(pugi::xml_node element) {
    // A response's text is the element's own value (the parser embeds it); a document
    // parsed otherwise has it as a child node.
    pugi::xml_node first = element.first_child();
    if (!first) return element.value();
    if (!*element.value() && !first.next_sibling() && first.type() == pugi::node_pcdata) {
        return first.value();
    }
    bool hasElements = false;
    for (pugi::xml_node child : element.children()) {
        hasElements = hasElements || child.type() == pugi::node_element;
    }
    std::string text;
    if (hasElements) {
        xml::renderChildren(element, text);
        return text;
    }
    text = element.value();
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

std::shared_ptr<Remotable> ValueReader::readRecord(pugi::xml_node element,
                                                   const TypeInfo& declared) {
    const Markers markers = scan(element);
    if (markers.nil) return nullptr;
    if (IdIndex::Entry* entry = referred(markers)) {
        const Markers target = scan(entry->element);
        if (target.nil) return nullptr;
        return decodeRecord(entry->element, target, entry, declared);
    }
    // An element read where it stands is shared only if it is the one its id names.
    IdIndex::Entry* own = nullptr;
    if (markers.hasId) {
        own = idIndex_.find(element.attribute("id").value());
        if (own != nullptr && own->element != element) own = nullptr;
    }
    return decodeRecord(element, markers, own, declared);
}

std::shared_ptr<Remotable> ValueReader::decodeRecord(pugi::xml_node element, const Markers& markers,
                                                     IdIndex::Entry* entry,
                                                     const TypeInfo& declared) {
    const DecodedKey key{element.internal_object(), &declared};
    if (entry != nullptr && entry->decoded) {
        // Reuse only what fits the declared class; never place one class where another is declared.
        if (entry->decoded->typeInfo().derivesFrom(declared)) return entry->decoded;
        auto other = otherDecoded_.find(key);
        if (other != otherDecoded_.end()) return other->second;
    }
    std::shared_ptr<Remotable> record =
        actualClass(element, typeAttribute(element, markers), declared).create();
    if (entry != nullptr) {
        if (!entry->decoded) {
            entry->decoded = record;
        } else {
            otherDecoded_.emplace(key, record);
        }
    }
    fill(*record, element);
    return record;
}

pugi::xml_attribute ValueReader::typeAttribute(pugi::xml_node element, const Markers& markers) {
    pugi::xml_attribute chosen;
    int rank = 4;  // 2001 ranks first, then 1999, then 2000
    for (int i = 0; i < markers.typeCount; ++i) {
        const pugi::xml_attribute a = markers.typeCandidates[i];
        const std::string_view ns = namespaceAt(element, xml::prefixOf(a.name()));
        const int found = ns == ns::xsi                    ? 1
                          : (options & TryAllSchemas) == 0 ? 4
                          : ns == ns::xsi1999              ? 2
                          : ns == ns::xsi2000              ? 3
                                                           : 4;
        if (found < rank) {
            rank = found;
            chosen = a;
        }
    }
    return chosen ? chosen : markers.unqualifiedType;
}

const TypeInfo& ValueReader::actualClass(pugi::xml_node element, pugi::xml_attribute type,
                                         const TypeInfo& declared) {
    if (!type) return declared;
    const std::string_view value = type.value();
    const WireKey key{namespaceAt(element, xml::prefixOf(value)), xml::localName(value)};
    auto [it, added] = classes_.try_emplace(key, nullptr);
    if (added) it->second = types_.classFromWire(key.first, key.second).cls;
    const TypeInfo* found = it->second;
    return found != nullptr && found->derivesFrom(declared) ? *found : declared;
}

void ValueReader::fill(Remotable& record, pugi::xml_node element) {
    for (const WireProperty& bound : types_.wirePropertiesOf(record.typeInfo())) {
        const PropertyInfo& p = *bound.info;
        if (p.has(ixText)) {
            setScalarFromText(record, p, textOf(element));
        } else if (p.isAttribute()) {
            if (pugi::xml_attribute a = element.attribute(bound.wireName.c_str())) {
                setScalarFromText(record, p, a.value());
            }
        } else if (pugi::xml_node child = firstChildNamed(element, bound.wireName)) {
            visitSlot(
                p, record,
                Overloaded{
                    [&](const RecordSlot& slot) { slot.set(readRecord(child, slot.declared())); },
                    [&](const ArraySlot& slot) {
                        ArrayBase& array = slot.array();
                        array.clear();
                        const Markers markers = scan(child);
                        if (markers.nil) return;
                        const IdIndex::Entry* entry = referred(markers);
                        readArray(array, entry != nullptr ? entry->element : child, *p.type);
                    },
                    [&](const auto&) { readScalar(record, p, child); },
                });
        }
    }
}

void ValueReader::readScalar(Remotable& record, const PropertyInfo& p, pugi::xml_node element) {
    const Markers markers = scan(element);
    const IdIndex::Entry* entry = referred(markers);
    const pugi::xml_node value = entry != nullptr ? entry->element : element;
    const bool nil = entry != nullptr ? scan(value).nil : markers.nil;
    if (nil) {
        setScalarFromText(record, p, p.type->kind == TypeKind::Integer ? "0" : "");
    } else {
        setScalarFromText(record, p, textOf(value));
    }
}

void ValueReader::readArray(ArrayBase& array, pugi::xml_node element, const TypeInfo& arrayType) {
    // The declared size in SOAP-ENC:arrayType is not trusted: the children count.
    std::size_t count = 0;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        count += child.type() == pugi::node_element ? 1 : 0;
    }
    array.reserve(count);
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            array.append(readRecord(child, *arrayType.element));
        }
    }
}

}  // namespace soap
