/*
 * Turns a result record into a flat set of multiRef elements under the Body, linked by href.
 * writePeerReturn makes one PeerWriter for each answer, refers to the result and then drains the
 * writer's queue. Referring to a record only gives it an id and queues it; writing it visits its
 * properties, which may queue more records, while integers and Booleans get their elements on the
 * spot. Records and scalars draw ids from one counter, so an id names one element in the whole
 * answer. The writer keeps pointers to the records and a handle to the Body, so both must outlive
 * it.
 */
#include "mock/peer_encoding.h"

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "soap/namespaces.h"
#include "soap/property_visitor.h"
#include "soap/scalar_text.h"
#include "soap/writable_text.h"

namespace mock {

namespace {

// The class the peer writes for a record: element classes add nothing to their base.
const soap::TypeInfo& peerClass(const soap::TypeInfo& cls) {
    // Climbs until a class has properties of its own or has no base. A class that declares even
    // one property is written under its own name, and a root class is returned even when it is
    // empty.
    const soap::TypeInfo* type = &cls;
    while (type->base != nullptr && type->properties.empty()) type = type->base;
    return *type;
}

std::string qualified(std::string_view prefix, std::string_view name) {
    std::string q(prefix);
    q.append(":").append(name);
    return q;
}

// A text XML cannot carry would make the whole answer ill-formed: refuse it, naming the
// property, never the text.
const std::string& writable(std::string_view owner, const std::string& text) {
    if (const auto problem = soap::unwritableTextProblem(text)) {
        throw std::runtime_error("the text of " + std::string(owner) + " " + *problem +
                                 ", which XML cannot carry");
    }
    return text;
}

// Lives for one answer: the ids and the prefix numbers start afresh with each writer.
class PeerWriter {
public:
    PeerWriter(const soap::TypeRegistry& types, pugi::xml_node body) : types_(types), body_(body) {}

    // A reference to the record's multiRef element, which is written later.
    std::string refer(const soap::Remotable& record) {
        // Records are known by address, not by content. A record referred to twice keeps its first
        // id and is queued once, so shared records are written once and a cycle of references
        // comes to an end. Two equal records at different addresses get an element each.
        const auto [known, added] = ids_.try_emplace(&record, nextId_);
        if (added) {
            ++nextId_;
            pending_.push_back(&record);
        }
        return "#id" + std::to_string(known->second);
    }

    // Writes the records referred to, and those they refer to, in the order of their ids.
    void writePending() {
        // Writing a record adds those it refers to at the end.
        std::size_t next = 0;
        // The loop goes by index because writeRecord may push to pending_ and make the vector
        // reallocate, which would invalidate iterators. The reference taken below is to the record
        // itself, not to a slot of the vector, so it stays good. Nested records are queued rather
        // than written by recursion, so deep data does not deepen the call stack.
        while (next < pending_.size()) {
            const soap::Remotable& record = *pending_[next++];
            writeRecord(ids_.at(&record), record);
        }
    }

    // The prefix of a namespace on a multiRef element: xsd as the Envelope binds it, any
    // other declared on the element itself under a new name, as the peer does.
    std::string prefixOn(pugi::xml_node element, std::string_view ns) {
        if (ns == soap::ns::xsd) return "xsd";
        // Takes a prefix already declared on this element, cutting the six characters of "xmlns:",
        // so "xmlns:ns2" gives "ns2". Declarations on its ancestors are not looked at, apart from
        // xsd above.
        for (const pugi::xml_attribute a : element.attributes()) {
            const std::string_view name = a.name();
            if (name.starts_with("xmlns:") && ns == a.value()) return std::string(name.substr(6));
        }
        // The counter runs across the whole answer: if one element declares a namespace as ns2,
        // the next element needing the same namespace declares it again as ns3.
        std::string prefix = "ns" + std::to_string(nextPrefix_++);
        element.append_attribute(("xmlns:" + prefix).c_str()) = std::string(ns).c_str();
        return prefix;
    }

    // The type attribute of a record class.
    std::string recordType(pugi::xml_node element, const soap::TypeInfo& cls) {
        // The name is that of the peerClass, so the prefix declared on the element is for that
        // class's namespace, not for the namespace of the class passed in.
        const soap::WireName wire = types_.classToWire(peerClass(cls));
        return qualified(prefixOn(element, wire.uri), wire.name);
    }

private:
    pugi::xml_node startMultiRef(int id) {
        pugi::xml_node element = body_.append_child("multiRef");
        element.append_attribute("id") = ("id" + std::to_string(id)).c_str();
        element.append_attribute("soapenc:root") = "0";
        element.append_attribute("soapenv:encodingStyle") =
            std::string(soap::ns::soapEncoding).c_str();
        return element;
    }

    // An integer or Boolean property: its own multiRef element, written at once.
    std::string referScalar(const soap::TypeInfo& type, std::string_view text) {
        // Takes its id from the same counter as refer() but never enters ids_ or pending_, so
        // equal values are not shared. If record 0 holds a nested record and then an integer, the
        // nested one gets id 1 and the integer id 2, and the Body holds them in the order 0, 2, 1.
        const int id = nextId_++;
        pugi::xml_node element = startMultiRef(id);
        const soap::WireName wire = types_.typeToWire(type);
        // The attribute is added empty to hold its place before the namespace declarations; its
        // value is known only once prefixOn has chosen the prefix.
        pugi::xml_attribute typeAttribute = element.append_attribute("xsi:type");
        // Declared before prefixOn runs, so that a type in the encoding namespace finds and uses
        // soapenc instead of getting a numbered prefix.
        element.append_attribute("xmlns:soapenc") = std::string(soap::ns::soapEncoding).c_str();
        typeAttribute = qualified(prefixOn(element, wire.uri), wire.name).c_str();
        element.text().set(std::string(text).c_str());
        return "#id" + std::to_string(id);
    }

    void writeRecord(int id, const soap::Remotable& record) {
        pugi::xml_node element = startMultiRef(id);
        pugi::xml_attribute typeAttribute = element.append_attribute("xsi:type");
        element.append_attribute("xmlns:soapenc") = std::string(soap::ns::soapEncoding).c_str();
        typeAttribute = recordType(element, record.typeInfo()).c_str();
        const std::string_view className = record.typeInfo().name;
        for (const soap::WireProperty& wp : types_.wirePropertiesOf(record.typeInfo())) {
            const soap::PropertyInfo& p = *wp.info;
            // An optional property that is not stored leaves no element at all, unlike a nil one,
            // which is written below. Without an isStored function the property is written.
            if (p.has(soap::ixOptional) && p.isStored != nullptr && !p.isStored(record)) continue;
            if (p.has(soap::ixAttribute) || p.has(soap::ixText) || p.has(soap::ixUnbounded)) {
                throw std::logic_error("the peer's layout has no place for the property " +
                                       std::string(p.name) + " of " + std::string(className));
            }
            const std::string& name = wp.wireName;
            soap::visitValue(
                p, record,
                soap::Overloaded{
                    [&](std::int32_t v) {
                        reference(element, name, referScalar(*p.type, soap::integerText(v)));
                    },
                    [&](bool v) {
                        reference(element, name, referScalar(*p.type, soap::booleanText(v)));
                    },
                    [&](const std::string& v) {
                        // Three cases: nil gives a typed element marked nil, an empty string gives
                        // a typed element with neither content nor the nil mark, and other text is
                        // checked before it is set.
                        pugi::xml_node child = element.append_child(name.c_str());
                        child.append_attribute("xsi:type") = "soapenc:string";
                        // A nil value as the peer writes one: typed, nil, no content.
                        if (p.isNil != nullptr && p.isNil(record)) {
                            child.append_attribute("xsi:nil") = "true";
                        } else if (!v.empty()) {
                            child.text().set(writable(name, v).c_str());
                        }
                    },
                    [&](const soap::Remotable* nested) {
                        if (nested != nullptr) {
                            reference(element, name, refer(*nested));
                        } else {
                            // With no object to ask for its class, the nil element is typed by the
                            // property's declared class. The prefix is declared on the enclosing
                            // record's element, where the child inherits it.
                            pugi::xml_node child = element.append_child(name.c_str());
                            child.append_attribute("xsi:type") =
                                recordType(element, *p.type).c_str();
                            child.append_attribute("xsi:nil") = "true";
                        }
                    },
                    [&](const soap::ArrayBase& array) {
                        writeArray(element, name, *p.type, array);
                    },
                });
        }
    }

    static void reference(pugi::xml_node parent, const std::string& name, const std::string& href) {
        parent.append_child(name.c_str()).append_attribute("href") = href.c_str();
    }

    void writeArray(pugi::xml_node record, const std::string& name, const soap::TypeInfo& arrayType,
                    const soap::ArrayBase& array) {
        pugi::xml_node element = record.append_child(name.c_str());
        // The prefix is declared on the record, not on the array element, so arrays of one record
        // whose item classes share a namespace use the same prefix.
        const std::string itemType = recordType(record, *arrayType.element);
        // The count includes null items: three items, one of them null, give a type ending in
        // "[3]". The loop below writes an element for the null one too, so the count and the
        // positions agree.
        element.append_attribute("soapenc:arrayType") =
            (itemType + "[" + std::to_string(array.size()) + "]").c_str();
        element.append_attribute("xsi:type") = "soapenc:Array";
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (const soap::Remotable* item = array.get(i)) {
                reference(element, name, refer(*item));
            } else {
                element.append_child(name.c_str()).append_attribute("xsi:nil") = "true";
            }
        }
    }

    const soap::TypeRegistry& types_;
    pugi::xml_node body_;
    int nextId_ = 0;
    int nextPrefix_ = 2;  // ns1 is the service namespace, on the response element
    // Holds every record referred to so far, written or not; entries are never removed, which is
    // what stops a record from being queued again.
    std::unordered_map<const soap::Remotable*, int> ids_;
    std::vector<const soap::Remotable*> pending_;
};

}  // namespace

void writePeerReturn(const soap::TypeRegistry& types, pugi::xml_node body, pugi::xml_node response,
                     std::string_view name, const soap::TypeInfo& declared,
                     const soap::Remotable* result) {
    PeerWriter writer(types, body);
    pugi::xml_node element = response.append_child(std::string(name).c_str());
    if (result == nullptr) {
        // The type's place is taken before xsi:nil is added, and its value is filled in last,
        // since recordType may add a namespace declaration to the same element. Nothing is added
        // to the Body in this case.
        pugi::xml_attribute typeAttribute = element.append_attribute("xsi:type");
        element.append_attribute("xsi:nil") = "true";
        typeAttribute = writer.recordType(element, declared).c_str();
        return;
    }
    // Must come before writePending, which has nothing to write until the result is queued. The
    // writer is new, so the result gets id 0.
    element.append_attribute("href") = writer.refer(*result).c_str();
    writer.writePending();
}

}  // namespace mock
