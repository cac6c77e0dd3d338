#include "soap/value_reader.h"

#include <charconv>

#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/xml_names.h"
#include "soap/xml_writer.h"

namespace soap {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// XML Schema's int and boolean collapse surrounding white space.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The next element in document order (parents before children), without recursion.
pugi::xml_node nextElement(pugi::xml_node node, pugi::xml_node root) {
    if (pugi::xml_node child = node.first_child()) return child;
    while (node && node != root) {
        if (pugi::xml_node sibling = node.next_sibling()) return sibling;
        node = node.parent();
    }
    return {};
}

pugi::xml_node firstChildNamed(pugi::xml_node element, std::string_view name) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && xml::localName(child.name()) == name) {
            return child;
        }
    }
    return {};
}

}  // namespace

std::int32_t parseInteger(std::string_view text) {
    std::string_view digits = trimmed(text);
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        throw ConversionError("''" + std::string(text) + "'' is not a valid integer value");
    }
    return value;
}

bool parseBoolean(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (xml::equalsIgnoreCase(t, "true") || t == "1") return true;
    if (xml::equalsIgnoreCase(t, "false") || t == "0") return false;
    throw PropertyConversionError("Invalid property element: ");
}

std::size_t ValueReader::CaseInsensitiveHash::operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ULL;
    for (char c : s) h = (h ^ static_cast<unsigned char>(lower(c))) * 1099511628211ULL;
    return h;
}

bool ValueReader::CaseInsensitiveEqual::operator()(std::string_view a, std::string_view b) const {
    return xml::equalsIgnoreCase(a, b);
}

void ValueReader::indexDocument(pugi::xml_node root) {
    clear();
    for (pugi::xml_node n = root; n; n = nextElement(n, root)) {
        if (n.type() != pugi::node_element) continue;
        if (pugi::xml_attribute id = xml::unqualifiedAttribute(n, "id")) {
            idIndex_.try_emplace(id.value(), n);
        }
    }
}

void ValueReader::clear() {
    idIndex_.clear();
    firstDecoded_.clear();
    otherDecoded_.clear();
    properties_.clear();
}

pugi::xml_node ValueReader::follow(pugi::xml_node element) const {
    const std::string_view href = xml::unqualifiedAttribute(element, "href").value();
    if (href.size() < 2 || href.front() != '#') return element;
    auto it = idIndex_.find(href.substr(1));
    return it == idIndex_.end() ? element : it->second;
}

bool ValueReader::isNil(pugi::xml_node element) {
    for (pugi::xml_attribute a : element.attributes()) {
        const std::string_view name = a.name();
        const std::string_view local = xml::localName(name);
        if ((local != "nil" && local != "NULL") || local.size() == name.size()) continue;
        const std::string_view value = a.value();
        if ((value == "1" || xml::equalsIgnoreCase(value, "true")) &&
            xml::resolvePrefix(element, xml::prefixOf(name)) == ns::xsi) {
            return true;
        }
    }
    return false;
}

std::string ValueReader::textOf(pugi::xml_node element) {
    pugi::xml_node first = element.first_child();
    if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) return first.value();
    bool hasElements = false;
    for (pugi::xml_node child : element.children()) {
        hasElements = hasElements || child.type() == pugi::node_element;
    }
    std::string text;
    if (hasElements) {
        xml::renderChildren(element, text);
        return text;
    }
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

std::shared_ptr<Remotable> ValueReader::readRecord(pugi::xml_node element,
                                                   const TypeInfo& declared) {
    if (isNil(element)) return nullptr;
    const pugi::xml_node target = follow(element);
    if (target != element && isNil(target)) return nullptr;
    return decodeRecord(target, declared);
}

std::shared_ptr<Remotable> ValueReader::decodeRecord(pugi::xml_node element,
                                                     const TypeInfo& declared) {
    const void* key = element.internal_object();
    const bool identified = static_cast<bool>(xml::unqualifiedAttribute(element, "id"));
    auto first = identified ? firstDecoded_.find(key) : firstDecoded_.end();
    if (first != firstDecoded_.end()) {
        // Reuse only what fits the declared class; never place one class where another is declared.
        if (first->second->typeInfo().derivesFrom(declared)) return first->second;
        auto other = otherDecoded_.find({key, &declared});
        if (other != otherDecoded_.end()) return other->second;
    }
    std::shared_ptr<Remotable> record = actualClass(element, declared).create();
    if (identified) {
        if (first == firstDecoded_.end()) {
            firstDecoded_.emplace(key, record);
        } else {
            otherDecoded_.emplace(DecodedKey{key, &declared}, record);
        }
    }
    fill(*record, element);
    return record;
}

const TypeInfo& ValueReader::actualClass(pugi::xml_node element, const TypeInfo& declared) const {
    pugi::xml_attribute type = xml::attribute(element, ns::xsi, "type");
    if (!type && (options & TryAllSchemas) != 0) {
        type = xml::attribute(element, ns::xsi1999, "type");
        if (!type) type = xml::attribute(element, ns::xsi2000, "type");
    }
    if (!type) type = xml::unqualifiedAttribute(element, "type");
    if (!type) return declared;
    const std::string_view value = type.value();
    const std::string_view uri = xml::resolvePrefix(element, xml::prefixOf(value));
    const ClassLookup found = types_.classFromWire(uri, xml::localName(value));
    if (found.cls != nullptr && found.cls->derivesFrom(declared)) return *found.cls;
    return declared;
}

const std::vector<ValueReader::BoundProperty>& ValueReader::propertiesOf(const TypeInfo& cls) {
    auto [it, added] = properties_.try_emplace(&cls);
    if (added) {
        std::vector<const TypeInfo*> chain;
        for (const TypeInfo* t = &cls; t != nullptr; t = t->base) chain.push_back(t);
        for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
            for (const PropertyInfo& p : (*c)->properties) {
                it->second.push_back({&p, types_.propertyWireName(cls, p.name)});
            }
        }
    }
    return it->second;
}

void ValueReader::fill(Remotable& record, pugi::xml_node element) {
    for (const BoundProperty& bound : propertiesOf(record.typeInfo())) {
        const PropertyInfo& p = *bound.property;
        if (p.has(ixText)) {
            setScalar(record, p, textOf(element));
        } else if (p.isAttribute()) {
            if (pugi::xml_attribute a = xml::unqualifiedAttribute(element, bound.wireName)) {
                setScalar(record, p, a.value());
            }
        } else if (pugi::xml_node child = firstChildNamed(element, bound.wireName)) {
            if (p.type->isRecord()) {
                p.setRecord(record, readRecord(child, *p.type));
            } else if (p.type->kind == TypeKind::Array) {
                ArrayBase& array = p.array(record);
                array.clear();
                if (!isNil(child)) readArray(array, follow(child), *p.type);
            } else {
                const pugi::xml_node target = follow(child);
                if (isNil(target)) {
                    setScalar(record, p, p.type->kind == TypeKind::Integer ? "0" : "");
                } else {
                    setScalar(record, p, textOf(target));
                }
            }
        }
    }
}

void ValueReader::setScalar(Remotable& record, const PropertyInfo& p, std::string text) {
    switch (p.type->kind) {
        case TypeKind::Integer: p.setInteger(record, parseInteger(text)); break;
        case TypeKind::Boolean: p.setBoolean(record, parseBoolean(text)); break;
        case TypeKind::Text: p.setText(record, std::move(text)); break;
        default: break;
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
