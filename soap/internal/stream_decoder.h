// Decodes a response envelope from the parser's events as they come. The return value's
// records are built while their elements stream past; a reference (href) to an element
// still to come waits for it; an element with an id that nothing has asked for yet is kept
// as events (EventLog) and decoded when a reference asks for it. References to ids that
// never came are settled at the end, as the element that refers reads on its own.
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

#include "soap/interface_info.h"
#include "soap/interface_registry.h"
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
    StreamDecoder(TypeRegistry& types, InterfaceRegistry& interfaces,
                  const InterfaceInfo& interface, const OperationInfo& operation);
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;
    ~StreamDecoder();

    // Where the parser's events go.
    XmlPushParser::Handler& events();
    bool sawElement() const { return sawElement_; }
    // After a well-formed document: settles what still waits and answers the result, or
    // raises the first problem of the envelope.
    std::shared_ptr<Remotable> finish();

private:
    class Walker;
    friend class Walker;
    static constexpr std::uint32_t none = IdTable::none;

    // Where a decoded record goes.
    struct Destination {
        enum class Kind : std::uint8_t { Property, Item, Candidate };
        Kind kind = Kind::Candidate;
        std::shared_ptr<Remotable> owner;
        const PropertyInfo* property = nullptr;
        std::uint32_t index = 0;  // an array item's, or a return candidate's
        void put(std::shared_ptr<Remotable> record, StreamDecoder& decoder) const;
    };
    // What an element is read for: a record of a class, the items of an array, or the
    // text of a scalar property (array and scalar: destination.owner and .property).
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

    const TypeInfo& actualClass(const TypeInfo* wireClass, const TypeInfo& declared) const {
        return wireClass != nullptr && wireClass->derivesFrom(declared) ? *wireClass : declared;
    }
    const TypeInfo* classFromWire(std::string_view ns, std::string_view name);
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
    // What a nil scalar reads as: 0 for an integer, else empty.
    static std::string nilText(const PropertyInfo& p);
    std::unique_ptr<ElementText> takeText(ElementText::Mode mode);
    void giveBack(std::unique_ptr<ElementText> text);

    const TypeRegistry& types_;
    const InterfaceRegistry& interfaces_;
    const InterfaceInfo& interface_;
    const OperationInfo& operation_;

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

    std::vector<std::shared_ptr<Remotable>> candidates_;
    std::uint32_t chosen_ = none;
};

}  // namespace soap
