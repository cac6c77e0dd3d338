/*
 * Holds what the walkers share while they turn XML events into records: the class cache, the
 * top-level slots, the records made for ids, the uses waiting for an id and the replays of
 * recorded elements. Events go to the live walker, and decoded values are put into a property, an
 * array item or a top slot. Finishing runs the replays that remain, then settles references whose
 * id did not appear, and at last rethrows the first problem stored. In the mode that reads past
 * property problems, a bad scalar is noted against its record and decoding goes on.
 */
#include "soap/internal/stream_decoder.h"

#include "soap/errors.h"
#include "soap/internal/stream_roles.h"
#include "soap/internal/stream_walker.h"
#include "soap/property_visitor.h"
#include "soap/scalar_property.h"
#include "soap/scalar_text.h"

namespace soap {

namespace {

// What a nil scalar reads as: 0 for an integer, else empty (which no boolean is: peers
// that send a nil boolean get the boolean's error).
std::string nilText(const PropertyInfo& p) {
    return p.type->kind == TypeKind::Integer ? "0" : "";
}

// What a service tells of a request's scalar that cannot be read (called while the error
// is handled). The client's own texts, the peer's, name no value for a Boolean and quote an
// empty integer as four quotes: a service says what came and what belongs there. Other
// problems (a lone surrogate) keep their text.
std::exception_ptr requestScalarProblem(const PropertyInfo& p, std::string_view text) {
    const bool boolean = p.type->kind == TypeKind::Boolean;
    if (!boolean && p.type->kind != TypeKind::Integer) return std::current_exception();
    try {
        // Rethrows the exception being handled just to learn its type, so this may only be called
        // from inside a catch block. An XmlParseError keeps its text; another SoapError falls
        // through to the message built below.
        throw;
    } catch (const XmlParseError&) {
        return std::current_exception();
    } catch (const SoapError&) {
    }
    const std::string kind = boolean ? "a boolean (true, false, 1 or 0)" : "an integer";
    std::string said;
    if (trimXmlSpace(text).empty()) {
        said = "holds no value where " + kind + " belongs";
    } else {
        // At most 40 bytes of it, cut where a UTF-8 character starts.
        constexpr std::size_t shown = 40;
        std::size_t cut = std::min(text.size(), shown);
        // Bytes of the form 10xxxxxx continue a character. If a two-byte character sits at bytes
        // 39 and 40, text[40] is such a byte, so cut drops to 39 and the character is left out
        // whole. A text of 40 bytes or fewer is not cut.
        while (cut > 0 && cut < text.size() &&
               (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
            --cut;
        }
        said = "holds '" + std::string(text.substr(0, cut)) + (cut < text.size() ? "...'" : "'") +
               ", which is not " + kind;
    }
    if (boolean) return std::make_exception_ptr(PropertyConversionError(said));
    return std::make_exception_ptr(ConversionError(said));
}

}  // namespace

const TypeInfo* StreamDecoder::classFromWire(std::string_view ns, std::string_view name) {
    // Peers name the same few classes over and over: the last one is asked first.
    if (haveLast_ && lastNs_ == ns && lastName_ == name) return lastClass_;
    lastNs_.assign(ns);
    lastName_.assign(name);
    haveLast_ = true;
    // The line break keeps the two parts apart; without it "a" + "bc" and "ab" + "c" would share a
    // key.
    classKey_.assign(ns);
    classKey_ += '\n';
    classKey_ += name;
    auto it = classes_.find(classKey_);
    if (it == classes_.end()) {
        // A name without a class is stored as null too, so it is asked of the registry once.
        // Entries are not refreshed, which relies on the registry's classes staying as they are.
        it = classes_.emplace(classKey_, types_.classFromWire(ns, name).cls).first;
    }
    lastClass_ = it->second;
    return lastClass_;
}

// ----- Where decoded values go -----

void StreamDecoder::Destination::put(std::shared_ptr<Remotable> record,
                                     StreamDecoder& decoder) const {
    // The meaning of index depends on the kind: a position in the owner's array for Item, a slot
    // in tops_ for Top.
    switch (kind) {
        case Kind::Property:
            property->setRecord(*owner, std::move(record));
            break;
        case Kind::Item:
            property->array(*owner).set(index, std::move(record));
            break;
        case Kind::Top:
            decoder.tops_[index].record = std::move(record);
            break;
    }
}

void StreamDecoder::setProperty(Remotable& record, const PropertyInfo& p, std::string text) {
    if (!roles_.readsPastPropertyProblems()) {
        setScalarFromText(record, p, std::move(text));
        return;
    }
    // A request's value is told with its element and what came: a scalar's text is kept.
    const bool scalar = p.type->kind == TypeKind::Integer || p.type->kind == TypeKind::Boolean;
    // Copied before the call because the text is moved into the setter and would be gone when the
    // message is built.
    const std::string kept = scalar ? text : std::string();
    try {
        setScalarFromText(record, p, std::move(text));
    } catch (const SoapError&) {
        // Only the first problem of each record is kept; later ones on the same record are
        // dropped.
        if (propertyProblems_.contains(&record)) return;
        propertyProblems_.emplace(
            &record, PropertyProblem{stepOf(record, p), requestScalarProblem(p, kept)});
    }
}

// Names the place of a problem within its record: nothing for the record's own text, "@" and the
// wire name for an attribute, the wire name for an element, and the property's own name if no wire
// property matches.
std::string StreamDecoder::stepOf(const Remotable& record, const PropertyInfo& p) const {
    if (p.has(ixText)) return {};
    for (const WireProperty& wp : types_.wirePropertiesOf(record.typeInfo())) {
        if (wp.info == &p) return p.isAttribute() ? "@" + wp.wireName : wp.wireName;
    }
    return std::string(p.name);
}

void StreamDecoder::putText(const Destination& to, std::string text, bool markup) {
    // A top slot keeps the raw text, as its reader converts it later; other destinations convert
    // at once and can fail here.
    if (to.kind == Destination::Kind::Top) {
        TopValue& value = tops_[to.index];
        value.text = std::move(text);
        value.markup = markup;
    } else {
        setProperty(*to.owner, *to.property, std::move(text));
    }
}

void StreamDecoder::putNil(const Destination& to) {
    if (to.kind == Destination::Kind::Top) {
        tops_[to.index].nil = true;
    } else {
        setProperty(*to.owner, *to.property, nilText(*to.property));
        if (to.property->setNil != nullptr) to.property->setNil(*to.owner);
    }
}

std::uint32_t StreamDecoder::addTop() {
    tops_.emplace_back();
    return static_cast<std::uint32_t>(tops_.size() - 1);
}

// Gives every reference to one id the same object where the class allows it. The first record made
// is kept in the entry; if it does not fit the declared class, a second is made and kept under id
// and declared class. Records are stored before they are filled, so a cycle finds the object
// already there. The made flag tells whether this call created it.
std::shared_ptr<Remotable> StreamDecoder::sharedRecord(std::uint32_t entryIndex,
                                                       const TypeInfo& declared, bool& made) {
    IdTable::Entry& entry = ids_.entries()[entryIndex];
    const std::uint64_t key =
        (std::uint64_t{entry.ordinal} << 32) ^ reinterpret_cast<std::uintptr_t>(&declared);
    made = false;
    if (entry.decoded) {
        // Reuse only what fits the declared class; never place one class where another is declared.
        if (entry.decoded->typeInfo().derivesFrom(declared)) return entry.decoded;
        if (auto other = otherDecoded_.find(key); other != otherDecoded_.end()) {
            return other->second;
        }
    }
    made = true;
    std::shared_ptr<Remotable> record = actualClass(entry.wireClass, declared).create();
    if (!entry.decoded) {
        entry.decoded = record;
    } else {
        otherDecoded_.emplace(key, record);
    }
    return record;
}

std::uint32_t StreamDecoder::addWaiting(IdTable::Entry& entry, Waiting waiting) {
    std::uint32_t index = freeWaiting_;
    if (index != none) {
        // The next free index must be read before the slot is overwritten, since the free list
        // runs through the same next field.
        freeWaiting_ = waiting_[index].next;
        waiting_[index] = std::move(waiting);
    } else {
        index = static_cast<std::uint32_t>(waiting_.size());
        waiting_.push_back(std::move(waiting));
    }
    waiting_[index].next = none;
    // Appends at the tail, so uses are settled in the order they came. If the last is 3 and the
    // new index 7, waiting_[3].next becomes 7 and so does lastWaiting.
    if (entry.lastWaiting == none) {
        entry.firstWaiting = index;
    } else {
        waiting_[entry.lastWaiting].next = index;
    }
    entry.lastWaiting = index;
    return index;
}

void StreamDecoder::fail(std::exception_ptr problem) {
    // The first problem wins; later ones are often only its consequences.
    if (!problem_) problem_ = std::move(problem);
}

std::unique_ptr<ElementText> StreamDecoder::takeText(ElementText::Mode mode) {
    if (spareTexts_.empty()) return std::make_unique<ElementText>(mode);
    std::unique_ptr<ElementText> text = std::move(spareTexts_.back());
    spareTexts_.pop_back();
    // A reused object still has its former state and mode until reset.
    text->reset(mode);
    return text;
}

void StreamDecoder::giveBack(std::unique_ptr<ElementText> text) {
    // At most 16 spares are held; beyond that the object is freed here.
    if (spareTexts_.size() < 16) spareTexts_.push_back(std::move(text));
}

// ----- The decoder -----

StreamDecoder::StreamDecoder(TypeRegistry& types, Roles& roles)
    : types_(types), roles_(roles), live_(std::make_unique<Walker>(*this, true)) {
    types.freeze();
}

StreamDecoder::~StreamDecoder() = default;

XmlPushParser::Handler& StreamDecoder::events() {
    return *live_;
}

void StreamDecoder::runReplays() {
    // One at a time from the top: a replay that asks for another only queues it.
    if (replaying_) return;
    replaying_ = true;
    try {
        for (std::size_t i = 0; i < replays_.size() && !stopped();) {
            if (!recordings_[replays_[i].recording].complete) {
                ++i;
                continue;
            }
            // Taken out before it runs, because the replay may queue others and so move the
            // vector's storage.
            const Replay replay = std::move(replays_[i]);
            replays_.erase(replays_.begin() + static_cast<std::ptrdiff_t>(i));
            Walker(*this, false).replay(replay);
            // The list may have changed, so the scan starts over; replays whose recording is still
            // incomplete are passed over and stay queued.
            i = 0;
        }
    } catch (...) {
        fail(std::current_exception());
    }
    // Outside the try, so the flag is cleared after a failure as well; otherwise no later call
    // would run anything.
    replaying_ = false;
}

void StreamDecoder::settleMissing() {
    // A reference to an id no element has is read from the element that refers.
    for (bool settled = true; settled && !stopped();) {
        // A replay can leave new uses waiting for missing ids, so passes repeat until one finds
        // nothing to settle.
        settled = false;
        for (IdTable::Entry& entry : ids_.entries()) {
            if (entry.ordinal != 0 || entry.firstWaiting == none) continue;
            std::uint32_t next = entry.firstWaiting;
            // The list is detached before it is walked, so uses added later start a fresh one for
            // the next pass.
            entry.firstWaiting = entry.lastWaiting = none;
            while (next != none) {
                settled = true;
                const Waiting waiting = waiting_[next];
                next = waiting.next;
                const Use& use = waiting.use;
                // Without a recording of the referring element there is nothing to replay, and
                // only a default can be given.
                const bool kept = waiting.referrer != none;
                if (use.destination.kind == Destination::Kind::Top) {
                    tops_[use.destination.index].unresolved = true;
                }
                switch (use.kind) {
                    case Use::Kind::Record: {
                        std::shared_ptr<Remotable> record =
                            actualClass(waiting.ownClass, *use.declared).create();
                        // The record is placed before it is filled; the replay then fills this
                        // same object, so the destination need not be set again.
                        use.destination.put(record, *this);
                        if (kept) queueReplay({waiting.referrer, use, false, std::move(record)});
                        break;
                    }
                    case Use::Kind::Array:
                        if (kept) queueReplay({waiting.referrer, use, false, nullptr});
                        break;
                    case Use::Kind::Scalar:
                        // Nil is handled first because it needs no content, whether or not a
                        // recording exists.
                        if (waiting.nil) {
                            putNil(use.destination);
                        } else if (!kept) {
                            putText(use.destination, {}, false);
                        } else {
                            queueReplay({waiting.referrer, use, false, nullptr});
                        }
                        break;
                }
            }
        }
        // Run after the loop over the entries, so that no walker works on the ids while they are
        // being iterated.
        runReplays();
    }
}

void StreamDecoder::finish() {
    if (!stopped()) {
        try {
            // Replays go first, as they may still add uses that settleMissing() must see. Call
            // this after the last event, when an id not yet seen can no longer come.
            runReplays();
            settleMissing();
        } catch (...) {
            fail(std::current_exception());
        }
    }
    // Problems noted against single records are not thrown here; they stay in propertyProblems_.
    if (problem_) std::rethrow_exception(problem_);
}

}  // namespace soap
