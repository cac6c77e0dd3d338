// Decodes SOAP-encoded values from the parser's events as they come, for a response and for
// a request alike. Where the values sit is the envelope's business (Roles: a response's return
// value, a request's header blocks and arguments); the decoder builds what the roles place:
// records while their elements stream past, a reference (href) to an element still to come
// waiting for it, an element with an id that nothing has asked for yet kept as events
// (EventLog) and decoded when a reference asks for it. References to ids that never came are
// settled at the end, as the element that refers reads on its own.
//
// What is wrong with the envelope is not raised on the way: the first problem is kept,
// decoding stops, and finish() raises it, so a later parse error still comes first.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "soap/internal/element_text.h"
#include "soap/internal/event_log.h"
#include "soap/internal/id_table.h"
#include "soap/internal/namespace_scope.h"
#include "soap/internal/xml_push_parser.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace soap {

class StreamDecoder {
public:
    class Roles;
    class Walker;

    // A value the roles placed themselves: a response's return value, a request's header
    // block or argument.
    struct TopValue {
        std::shared_ptr<Remotable> record;  // a record (null: nil, or none came)
        std::string text;                   // a scalar's text as it came (surrogate halves apart)
        bool nil = false;                   // a scalar's element was nil
        bool markup = false;                // a scalar's element held elements: `text` is their XML
        bool unresolved = false;            // its reference led to no element
    };
    // A property that could not be read: where it stands in its record's element (its
    // element's name, "@" and an attribute's name, or empty for the element's own text)
    // and what is wrong with it.
    struct PropertyProblem {
        std::string step;
        std::exception_ptr error;
    };
    // The first property of each record that could not be read (Roles that read past them).
    using PropertyProblems = std::unordered_map<const Remotable*, PropertyProblem>;

    // Reading reads the registry only: it is frozen here if start-up has not done so.
    StreamDecoder(TypeRegistry& types, Roles& roles);
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;
    ~StreamDecoder();

    // Where the parser's events go.
    XmlPushParser::Handler& events();
    bool sawElement() const { return sawElement_; }
    // After a well-formed document: settles what still waits, or raises the first problem.
    void finish();

    // A new slot for a value the roles place; its index.
    std::uint32_t addTop();
    TopValue& top(std::uint32_t index) { return tops_[index]; }
    const PropertyProblems& propertyProblems() const { return propertyProblems_; }
    const TypeRegistry& types() const { return types_; }
    // A record's class as the wire names it, or null.
    const TypeInfo* classFromWire(std::string_view ns, std::string_view name);

private:
    friend class Walker;
    static constexpr std::uint32_t none = IdTable::none;

    // Where a decoded value goes: a record's property, an array's item, or a slot the roles
    // gave (a top value).
    struct Destination {
        enum class Kind : std::uint8_t { Property, Item, Top };
        Kind kind = Kind::Property;
        std::shared_ptr<Remotable> owner;
        const PropertyInfo* property = nullptr;
        std::uint32_t index = 0;  // an array item's, or a top value's
        void put(std::shared_ptr<Remotable> record, StreamDecoder& decoder) const;
    };
    // What an element is read for: a record of a class, the items of an array, or the
    // text of a scalar (array: destination.owner and .property).
    struct Use {
        enum class Kind : std::uint8_t { Record, Array, Scalar };
        Kind kind = Kind::Record;
        Destination destination;
        const TypeInfo* declared = nullptr;  // Record
    };
    // A reference to an id not seen yet.
    struct Waiting {
        Use use;
        bool nil = false;                    // the referring element's own xsi:nil (scalars)
        std::uint32_t referrer = none;       // the kept events of the referring element
        const TypeInfo* ownClass = nullptr;  // the class the referring element names itself
        std::uint32_t next = none;
    };
    // Events kept to be decoded later, with the namespaces they were read in.
    struct Recording {
        std::size_t begin = 0, end = 0;
        bool complete = false;
        std::uint32_t firstOrdinal = 0;
        NamespaceScope::Bindings scope;
    };
    // A kept element to decode once it is complete.
    struct Replay {
        std::uint32_t recording;
        Use use;
        bool nil = false;                   // Scalar: the value is nil
        std::shared_ptr<Remotable> record;  // Record: the record to fill
    };

    // The class a record is made of: the one the wire names when it is the declared one or
    // derives from it, else the declared one.
    static const TypeInfo& actualClass(const TypeInfo* wireClass, const TypeInfo& declared) {
        return wireClass != nullptr && wireClass->derivesFrom(declared) ? *wireClass : declared;
    }
    void fail(std::exception_ptr problem);
    bool stopped() const { return problem_ != nullptr; }
    std::uint32_t addWaiting(IdTable::Entry& entry, Waiting waiting);
    // A record of the element behind an id for that declared class: shared when one fits.
    std::shared_ptr<Remotable> sharedRecord(std::uint32_t entryIndex, const TypeInfo& declared,
                                            bool& made);
    void queueReplay(Replay replay) { replays_.push_back(std::move(replay)); }
    // Decodes the kept elements whose turn has come (their events complete).
    void runReplays();
    void settleMissing();
    // A scalar property from its text; one that cannot be read ends the reading or is kept
    // against its record, as the roles say.
    void setProperty(Remotable& record, const PropertyInfo& p, std::string text);
    // Where a property stands in its record's element (PropertyProblem::step).
    std::string stepOf(const Remotable& record, const PropertyInfo& p) const;
    // A scalar's text, or its nil, where it goes.
    void putText(const Destination& to, std::string text, bool markup);
    void putNil(const Destination& to);
    std::unique_ptr<ElementText> takeText(ElementText::Mode mode);
    void giveBack(std::unique_ptr<ElementText> text);

    const TypeRegistry& types_;
    Roles& roles_;

    std::unique_ptr<Walker> live_;
    bool sawElement_ = false;
    std::exception_ptr problem_;

    IdTable ids_;
    std::vector<Waiting> waiting_;
    std::uint32_t freeWaiting_ = none;
    EventLog log_;
    std::vector<Recording> recordings_;
    std::vector<Replay> replays_;
    bool replaying_ = false;
    // Records read from one element under another class than its first one, by element.
    std::unordered_map<std::uint64_t, std::shared_ptr<Remotable>> otherDecoded_;
    std::unordered_map<std::string, const TypeInfo*> classes_;
    bool haveLast_ = false;
    const TypeInfo* lastClass_ = nullptr;
    std::string classKey_, lastNs_, lastName_;
    std::vector<std::unique_ptr<ElementText>> spareTexts_;

    std::vector<TopValue> tops_;
    PropertyProblems propertyProblems_;
};

}  // namespace soap
