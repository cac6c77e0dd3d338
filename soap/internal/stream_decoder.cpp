#include "soap/internal/stream_decoder.h"

#include "soap/errors.h"
#include "soap/internal/stream_walker.h"
#include "soap/namespaces.h"
#include "soap/property_visitor.h"
#include "soap/scalar_property.h"
#include "soap/text_encoding.h"
#include "soap/xml_names.h"

namespace soap {

std::string StreamDecoder::nilText(const PropertyInfo& p) {
    return p.type->kind == TypeKind::Integer ? "0" : "";
}

const TypeInfo* StreamDecoder::classFromWire(std::string_view ns, std::string_view name) {
    // Peers name the same few classes over and over: the last one is asked first.
    if (haveLast_ && lastNs_ == ns && lastName_ == name) return lastClass_;
    lastNs_.assign(ns);
    lastName_.assign(name);
    haveLast_ = true;
    classKey_.assign(ns);
    classKey_ += '\n';
    classKey_ += name;
    auto it = classes_.find(classKey_);
    if (it == classes_.end()) {
        it = classes_.emplace(classKey_, types_.classFromWire(ns, name).cls).first;
    }
    lastClass_ = it->second;
    return lastClass_;
}

// ----- Where decoded values go -----

void StreamDecoder::Destination::put(std::shared_ptr<Remotable> record,
                                     StreamDecoder& decoder) const {
    switch (kind) {
        case Kind::Property:
            property->setRecord(*owner, std::move(record));
            break;
        case Kind::Item:
            property->array(*owner).set(index, std::move(record));
            break;
        case Kind::Candidate:
            decoder.candidates_[index] = std::move(record);
            break;
    }
}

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
        freeWaiting_ = waiting_[index].next;
        waiting_[index] = std::move(waiting);
    } else {
        index = static_cast<std::uint32_t>(waiting_.size());
        waiting_.push_back(std::move(waiting));
    }
    waiting_[index].next = none;
    if (entry.lastWaiting == none) {
        entry.firstWaiting = index;
    } else {
        waiting_[entry.lastWaiting].next = index;
    }
    entry.lastWaiting = index;
    return index;
}

void StreamDecoder::fail(std::exception_ptr problem) {
    if (!problem_) problem_ = std::move(problem);
}

std::unique_ptr<ElementText> StreamDecoder::takeText(ElementText::Mode mode) {
    if (spareTexts_.empty()) return std::make_unique<ElementText>(mode);
    std::unique_ptr<ElementText> text = std::move(spareTexts_.back());
    spareTexts_.pop_back();
    text->reset(mode);
    return text;
}

void StreamDecoder::giveBack(std::unique_ptr<ElementText> text) {
    if (spareTexts_.size() < 16) spareTexts_.push_back(std::move(text));
}

// ----- The decoder -----

StreamDecoder::StreamDecoder(TypeRegistry& types, InterfaceRegistry& interfaces,
                             const InterfaceInfo& interface, const OperationInfo& operation)
    : types_(types),
      interfaces_(interfaces),
      interface_(interface),
      operation_(operation),
      live_(std::make_unique<Walker>(*this, true)) {
    // Reading reads the registries only.
    types.freeze();
    interfaces.freeze();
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
            const Replay replay = std::move(replays_[i]);
            replays_.erase(replays_.begin() + static_cast<std::ptrdiff_t>(i));
            Walker(*this, false).replay(replay);
            i = 0;
        }
    } catch (...) {
        fail(std::current_exception());
    }
    replaying_ = false;
}

void StreamDecoder::settleMissing() {
    // A reference to an id no element has is read from the element that refers.
    for (bool settled = true; settled && !stopped();) {
        settled = false;
        for (IdTable::Entry& entry : ids_.entries()) {
            if (entry.ordinal != 0 || entry.firstWaiting == none) continue;
            std::uint32_t next = entry.firstWaiting;
            entry.firstWaiting = entry.lastWaiting = none;
            while (next != none) {
                settled = true;
                const Waiting waiting = waiting_[next];
                next = waiting.next;
                const Use& use = waiting.use;
                const bool kept = waiting.referrer != none;
                switch (use.kind) {
                    case Use::Kind::Record: {
                        std::shared_ptr<Remotable> record =
                            actualClass(waiting.ownClass, *use.declared).create();
                        use.destination.put(record, *this);
                        if (kept) queueReplay({waiting.referrer, use, false, std::move(record)});
                        break;
                    }
                    case Use::Kind::Array:
                        if (kept) queueReplay({waiting.referrer, use, false, nullptr});
                        break;
                    case Use::Kind::Scalar:
                        if (waiting.nil || !kept) {
                            setScalarFromText(
                                *use.destination.owner, *use.destination.property,
                                waiting.nil ? nilText(*use.destination.property) : "");
                        } else {
                            queueReplay({waiting.referrer, use, false, nullptr});
                        }
                        break;
                }
            }
        }
        runReplays();
    }
}

std::shared_ptr<Remotable> StreamDecoder::finish() {
    if (!stopped()) {
        try {
            runReplays();
            settleMissing();
        } catch (...) {
            fail(std::current_exception());
        }
    }
    if (problem_) std::rethrow_exception(problem_);
    return chosen_ == none || chosen_ >= candidates_.size() ? nullptr : candidates_[chosen_];
}

}  // namespace soap
