#include "soap/internal/stream_decoder.h"

#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/property_visitor.h"
#include "soap/scalar_text.h"
#include "soap/text_encoding.h"
#include "soap/xml_names.h"

namespace soap {

namespace {

// Only a record's first 64 properties are told apart when a child repeats a name; no class
// of a peer comes near that.
constexpr std::size_t trackedProperties = 64;

std::string defaultText(const PropertyInfo& p) {
    return p.type->kind == TypeKind::Integer ? "0" : "";
}

}  // namespace

// Walks the events of the document as it arrives (live) or of a kept element read again
// (a replay), decoding what its elements are asked for.
class StreamDecoder::Walker : public XmlPushParser::Handler {
public:
    Walker(StreamDecoder& decoder, bool live) : d_(decoder), live_(live) {}

    void startElement(std::string_view name,
                      std::span<const XmlPushParser::Attribute> attributes) override;
    void endElement() override;
    void text(std::string_view piece, bool cdata) override;
    void documentType() override;

    // Reads a kept element again for what the replay asks of it.
    void replay(const Replay& what);
    // Adds what a reference asks of an element still open in the live stream: the rest of
    // its content is decoded for it too.
    void addLate(std::uint32_t frame, const Use& use, std::shared_ptr<Remotable> record);

private:
    // What an element is to the envelope.
    enum class Role : std::uint8_t { Plain, Envelope, Header, Body, Fault, FaultPart, Response };

    struct Sink {
        Use::Kind kind = Use::Kind::Record;
        std::shared_ptr<Remotable> record;       // Record: the one filled; else the owner
        const PropertyInfo* property = nullptr;  // Array, Scalar
        std::uint64_t matched = 0;               // Record: properties that found their child
        bool nil = false;                        // Scalar
        const std::vector<WireProperty>* properties = nullptr;  // Record: of its class
        bool wantsText = false;  // Record: a property is the element's text
    };

    struct Frame {
        std::uint32_t ordinal = 0;
        std::uint32_t entry = none;  // the id this element is the element of
        bool ownsEntryLive = false;  // registered by this element in the live stream
        std::vector<Sink> sinks;
        std::unique_ptr<ElementText> text;
        std::uint32_t recording = none;  // a recording that begins at this element
        bool logged = false;             // its start went into the log
        std::size_t logBegin = 0;        // where
        bool hasContent = false;
        bool onlyHref = false;               // its only attribute is href
        bool recordOnContent = false;        // a referrer: kept once it shows it holds anything
        std::size_t startOffset = 0;         // replay: where its start is in the log
        std::vector<std::uint32_t> waiting;  // references it makes that wait for their id
        Role role = Role::Plain;
        int faultPart = -1;
        std::uint32_t elementChildren = 0;
    };

    // What one pass over an element's attributes finds.
    struct Markers {
        std::string_view href;  // the id referred to, empty when none
        std::string_view id;
        bool hasId = false;
        bool nil = false;
        std::string_view type;  // the type attribute that counts, if any
        std::string_view mustUnderstand;
        bool hasMustUnderstand = false;
    };

    Markers scan(std::span<const XmlPushParser::Attribute> attributes) const;
    const TypeInfo* wireClassOf(const Markers& m);
    Frame& push();
    void takeEnvelopeRole(Frame& frame, Frame* parent, std::string_view name, const Markers& m,
                          std::span<const XmlPushParser::Attribute> attributes);
    void dispatch(Sink& parent, Frame& child, std::string_view name, const Markers& m,
                  std::span<const XmlPushParser::Attribute> attributes);
    void placeRecord(Frame& child, const Markers& m, const TypeInfo& declared,
                     const Destination& to, std::span<const XmlPushParser::Attribute> attributes);
    void placeArray(Frame& child, const Markers& m, const std::shared_ptr<Remotable>& owner,
                    const PropertyInfo& p);
    void placeScalar(Frame& child, const Markers& m, const std::shared_ptr<Remotable>& owner,
                     const PropertyInfo& p);
    // The record an element read in place gives, with a sink to fill it when it is new.
    std::shared_ptr<Remotable> claim(Frame& frame, const TypeInfo* wireClass,
                                     const TypeInfo& declared,
                                     std::span<const XmlPushParser::Attribute> attributes);
    void addSink(Frame& frame, Sink sink, std::span<const XmlPushParser::Attribute> attributes);
    void resolveWaiting(Frame& frame, std::span<const XmlPushParser::Attribute> attributes);
    // Keeps the element's events; answers the recording.
    std::uint32_t record(Frame& frame);
    // Should the id never come, the referring element is read on its own: kept when it holds
    // anything (most hold nothing and cost nothing).
    void keepReferrer(Frame& frame, std::uint32_t waiting);
    // The frame gets content: a referrer waiting for it begins to be kept.
    void contentArrives(Frame& frame);
    void needText(Frame& frame, bool markup);
    void finishText(Frame& frame);
    void finishEnvelopeRole(Frame& frame);
    bool matchesReturnName(std::string_view local) const;

    StreamDecoder& d_;
    const bool live_;
    NamespaceScope scope_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::uint32_t nextOrdinal_ = 1;
    std::size_t recordingDepth_ = 0;       // live: recordings open
    std::vector<std::size_t> collecting_;  // frames gathering text, outermost first
    const Replay* root_ = nullptr;         // replay: what the first element is read for
    // The element starting, while its start is handled.
    std::string_view startName_;
    std::span<const XmlPushParser::Attribute> startAttributes_;
    const EventLog::Reader* reader_ = nullptr;
    // The envelope, as far as it came.
    bool seenHeader_ = false, seenBody_ = false, firstMatches_ = false;
    std::uint32_t laterChoice_ = none;
    std::string faultParts_[4];
    bool hasFaultPart_[4] = {};
};

// ----- Markers and classes -----

StreamDecoder::Walker::Markers StreamDecoder::Walker::scan(
    std::span<const XmlPushParser::Attribute> attributes) const {
    Markers m;
    std::string_view typeCandidates[3];
    int typeCount = 0;
    std::string_view unqualifiedType;
    bool hasUnqualifiedType = false;
    for (const XmlPushParser::Attribute& a : attributes) {
        const std::string_view name = a.name;
        if (name == "href") {
            m.href =
                a.value.size() > 1 && a.value[0] == '#' ? a.value.substr(1) : std::string_view{};
        } else if (name == "id") {
            m.hasId = true;
            m.id = a.value;
        } else if (name == "type") {
            unqualifiedType = a.value;
            hasUnqualifiedType = true;
        } else if (name == "mustUnderstand") {
            m.mustUnderstand = a.value;
            m.hasMustUnderstand = true;
        } else if (const auto colon = name.find(':'); colon != std::string_view::npos) {
            const std::string_view local = name.substr(colon + 1);
            if (local == "type") {
                if (typeCount < 3) typeCandidates[typeCount++] = name;
            } else if ((local == "nil" || local == "NULL") && !m.nil && xml::isTrueFlag(a.value)) {
                m.nil = scope_.resolve(name.substr(0, colon)) == ns::xsi;
            }
        }
    }
    // xsi:type of 2001 ranks first, then 1999, then 2000; else the unqualified attribute.
    int rank = 4;
    for (int i = 0; i < typeCount; ++i) {
        const std::string_view ns = scope_.resolve(xml::prefixOf(typeCandidates[i]));
        const int found = ns == ns::xsi ? 1 : ns == ns::xsi1999 ? 2 : ns == ns::xsi2000 ? 3 : 4;
        if (found < rank) {
            rank = found;
            for (const XmlPushParser::Attribute& a : attributes) {
                if (a.name == typeCandidates[i]) m.type = a.value;
            }
        }
    }
    if (rank == 4 && hasUnqualifiedType) m.type = unqualifiedType;
    return m;
}

const TypeInfo* StreamDecoder::Walker::wireClassOf(const Markers& m) {
    if (m.type.empty()) return nullptr;
    return d_.classFromWire(scope_.resolve(xml::prefixOf(m.type)), xml::localName(m.type));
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

void StreamDecoder::setScalar(Remotable& record, const PropertyInfo& p, std::string text) {
    joinSurrogatePairs(text);
    visitSlot(p, record,
              Overloaded{
                  [&](const IntegerSlot& slot) { slot.set(parseInteger(text)); },
                  [&](const BooleanSlot& slot) { slot.set(parseBoolean(text)); },
                  [&](const TextSlot& slot) { slot.set(std::move(text)); },
                  [](const auto&) {},  // records and arrays are no scalars
              });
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

// ----- The walker: elements starting -----

StreamDecoder::Walker::Frame& StreamDecoder::Walker::push() {
    if (frames_.size() == depth_) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.ordinal = nextOrdinal_++;
    frame.entry = none;
    frame.ownsEntryLive = false;
    frame.sinks.clear();
    frame.recording = none;
    frame.logged = false;
    frame.hasContent = false;
    frame.onlyHref = false;
    frame.recordOnContent = false;
    frame.waiting.clear();
    frame.role = Role::Plain;
    frame.faultPart = -1;
    frame.elementChildren = 0;
    return frame;
}

void StreamDecoder::Walker::startElement(std::string_view name,
                                         std::span<const XmlPushParser::Attribute> attributes) {
    if (live_) d_.sawElement_ = true;
    if (d_.stopped()) return;
    try {
        Frame* parent = depth_ > 0 ? &frames_[depth_ - 1] : nullptr;
        if (parent != nullptr) contentArrives(*parent);
        for (const std::size_t at : collecting_) frames_[at].text->startChild(name, attributes);
        // A TextOnly gatherer gives up at an element: it hears no more.
        std::erase_if(collecting_, [&](std::size_t at) { return frames_[at].text->gaveUp(); });
        Frame& frame = push();
        parent = depth_ > 1 ? &frames_[depth_ - 2] : nullptr;
        scope_.enter(attributes);
        startName_ = name;
        startAttributes_ = attributes;
        if (!live_) frame.startOffset = reader_->eventBegin();
        if (live_ && recordingDepth_ > 0) {
            frame.logBegin = d_.log_.size();
            d_.log_.startElement(name, attributes);
            frame.logged = true;
        }
        const Markers m = scan(attributes);
        frame.onlyHref = attributes.size() == 1 && !m.href.empty();

        if (m.hasId) {
            if (live_) {
                IdTable::Entry& entry = d_.ids_.entry(m.id);
                if (entry.ordinal == 0) {
                    entry.ordinal = frame.ordinal;
                    entry.nil = m.nil;
                    entry.wireClass = wireClassOf(m);
                    entry.open = true;
                    entry.openFrame = static_cast<std::uint32_t>(depth_ - 1);
                    frame.entry = entry.index;
                    frame.ownsEntryLive = true;
                    resolveWaiting(frame, attributes);
                }
            } else if (IdTable::Entry* entry = d_.ids_.find(m.id);
                       entry != nullptr && entry->ordinal == frame.ordinal) {
                frame.entry = entry->index;
            }
        }

        if (root_ != nullptr && depth_ == 1) {
            // A replay's first element is read for what the replay asks.
            const Use& use = root_->use;
            if (use.kind == Use::Kind::Scalar && root_->nil) {
                d_.setScalar(*use.destination.owner, *use.destination.property,
                             defaultText(*use.destination.property));
            } else {
                addSink(frame,
                        Sink{use.kind,
                             use.kind == Use::Kind::Record ? root_->record : use.destination.owner,
                             use.destination.property, 0, false},
                        attributes);
            }
        } else if (parent != nullptr) {
            // A reference back to the parent may add to its sinks meanwhile: by index.
            const std::vector<Sink>& sinks = parent->sinks;
            for (std::size_t i = 0, n = sinks.size(); i < n; ++i) {
                Sink sink = sinks[i];
                dispatch(sink, frame, name, m, attributes);
                parent->sinks[i].matched = sink.matched;
            }
        }
        if (live_ && depth_ <= 4) takeEnvelopeRole(frame, parent, name, m, attributes);
        if (parent != nullptr) ++parent->elementChildren;

        // An element with an id that nothing has asked for yet is kept for a later reference.
        if (frame.ownsEntryLive && frame.sinks.empty()) {
            d_.ids_.entries()[frame.entry].recording = record(frame);
        }
        if (frame.ownsEntryLive) needText(frame, false);
    } catch (...) {
        d_.fail(std::current_exception());
    }
}

void StreamDecoder::Walker::takeEnvelopeRole(Frame& frame, Frame* parent, std::string_view name,
                                             const Markers& m,
                                             std::span<const XmlPushParser::Attribute> attributes) {
    const std::string_view local = xml::localName(name);
    if (parent == nullptr) {
        const std::string_view ns = scope_.resolve(xml::prefixOf(name));
        if (local != "Envelope" || (ns != ns::soapEnvelope && ns != ns::soap12Envelope)) {
            throw SoapMessageError("DocumentElement " + std::string(ns::soapEnvelope) +
                                   ":Envelope expected, " + std::string(ns) + ":" +
                                   std::string(local) + " found");
        }
        frame.role = Role::Envelope;
        return;
    }
    switch (parent->role) {
        case Role::Envelope:
            if (local == "Header") {
                if (seenHeader_) throw SoapMessageError("Invalid SOAP response");
                seenHeader_ = true;
                frame.role = Role::Header;
            } else if (local == "Body") {
                if (seenBody_) throw SoapMessageError("Invalid SOAP response");
                seenBody_ = true;
                frame.role = Role::Body;
            }
            break;
        case Role::Header:
            // Only the unprefixed attribute counts; no header class is known to handle any block.
            if (m.hasMustUnderstand && xml::isTrueFlag(m.mustUnderstand)) {
                SoapFault error("Soap header " + std::string(local) +
                                " with attribute 'mustUnderstand' set to true was not handled");
                error.faultCode = "mustUnderstandFlag";
                throw error;
            }
            break;
        case Role::Body:
            if (parent->elementChildren == 0) {
                frame.role = local == "Fault" ? Role::Fault : Role::Response;
            }
            break;
        case Role::Fault: {
            static constexpr std::string_view parts[] = {"faultcode", "faultstring", "faultactor",
                                                         "detail"};
            for (int i = 0; i < 4; ++i) {
                if (!xml::equalsIgnoreCase(local, parts[i])) continue;
                frame.role = Role::FaultPart;
                frame.faultPart = i;
                frame.text =
                    d_.takeText(i == 3 ? ElementText::Mode::Self : ElementText::Mode::TextOrMarkup);
                if (i == 3) frame.text->startSelf(name, attributes);
                collecting_.push_back(depth_ - 1);
            }
            break;
        }
        case Role::Response: {
            // The only child is the return value; among several, the first of a return name.
            const std::uint32_t k = parent->elementChildren;
            const bool matches = matchesReturnName(local);
            bool read = false;
            if (k == 0) {
                firstMatches_ = matches;
                read = true;
            } else if (!firstMatches_ && laterChoice_ == none && matches) {
                laterChoice_ = k;
                read = true;
            }
            if (read) {
                if (d_.candidates_.size() <= k) d_.candidates_.resize(k + 1);
                Destination to;
                to.kind = Destination::Kind::Candidate;
                to.index = k;
                placeRecord(frame, m, *d_.operation_.result, to, attributes);
            }
            break;
        }
        default:
            break;
    }
}

bool StreamDecoder::Walker::matchesReturnName(std::string_view local) const {
    const std::string names = d_.interfaces_.returnNames(d_.interface_);
    std::string_view rest = names;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        if (xml::equalsIgnoreCase(local, rest.substr(0, semicolon))) return true;
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    }
    return false;
}

void StreamDecoder::Walker::dispatch(Sink& parent, Frame& child, std::string_view name,
                                     const Markers& m,
                                     std::span<const XmlPushParser::Attribute> attributes) {
    switch (parent.kind) {
        case Use::Kind::Record: {
            const std::string_view local = xml::localName(name);
            const auto& properties = *parent.properties;
            for (std::size_t i = 0; i < properties.size(); ++i) {
                const PropertyInfo& p = *properties[i].info;
                if (p.has(ixText) || p.isAttribute() || properties[i].wireName != local) continue;
                // The first child of a property's name is its value.
                if (i < trackedProperties) {
                    const std::uint64_t bit = std::uint64_t{1} << i;
                    if ((parent.matched & bit) != 0) continue;
                    parent.matched |= bit;
                }
                switch (p.type->kind) {
                    case TypeKind::Record: {
                        Destination to;
                        to.kind = Destination::Kind::Property;
                        to.owner = parent.record;
                        to.property = &p;
                        placeRecord(child, m, *p.type, to, attributes);
                        break;
                    }
                    case TypeKind::Array:
                        placeArray(child, m, parent.record, p);
                        break;
                    default:
                        placeScalar(child, m, parent.record, p);
                        break;
                }
            }
            break;
        }
        case Use::Kind::Array: {
            // The declared size in SOAP-ENC:arrayType is not trusted: the children count.
            ArrayBase& array = parent.property->array(*parent.record);
            Destination to;
            to.kind = Destination::Kind::Item;
            to.owner = parent.record;
            to.property = parent.property;
            to.index = static_cast<std::uint32_t>(array.size());
            array.append(nullptr);
            placeRecord(child, m, *parent.property->type->element, to, attributes);
            break;
        }
        case Use::Kind::Scalar:
            break;  // what is inside is the scalar's text
    }
}

void StreamDecoder::Walker::placeRecord(Frame& child, const Markers& m, const TypeInfo& declared,
                                        const Destination& to,
                                        std::span<const XmlPushParser::Attribute> attributes) {
    if (m.nil) {
        to.put(nullptr, d_);
        return;
    }
    if (!m.href.empty()) {
        IdTable::Entry& entry = d_.ids_.entry(m.href);
        const std::uint32_t index = entry.index;
        Use use{Use::Kind::Record, to, &declared};
        if (entry.ordinal == 0) {
            keepReferrer(child, d_.addWaiting(entry, Waiting{use, false, none, wireClassOf(m)}));
            return;
        }
        if (entry.nil) {
            to.put(nullptr, d_);
            return;
        }
        bool made = false;
        std::shared_ptr<Remotable> record = d_.sharedRecord(index, declared, made);
        to.put(record, d_);
        if (!made) return;
        const IdTable::Entry& seen = d_.ids_.entries()[index];
        if (seen.recording != none) {
            d_.queueReplay({seen.recording, use, false, std::move(record)});
        } else if (seen.open && seen.openFrame != none) {
            d_.live_->addLate(seen.openFrame, use, std::move(record));
        }
        return;
    }
    to.put(claim(child, wireClassOf(m), declared, attributes), d_);
}

std::shared_ptr<Remotable> StreamDecoder::Walker::claim(
    Frame& frame, const TypeInfo* wireClass, const TypeInfo& declared,
    std::span<const XmlPushParser::Attribute> attributes) {
    std::shared_ptr<Remotable> record;
    if (frame.entry != none) {
        // An element read where it stands is shared only if it is the one its id names.
        bool made = false;
        record = d_.sharedRecord(frame.entry, declared, made);
        if (!made) return record;
    } else {
        record = d_.actualClass(wireClass, declared).create();
    }
    addSink(frame, Sink{Use::Kind::Record, record, nullptr, 0, false}, attributes);
    return record;
}

void StreamDecoder::Walker::placeArray(Frame& child, const Markers& m,
                                       const std::shared_ptr<Remotable>& owner,
                                       const PropertyInfo& p) {
    p.array(*owner).clear();
    if (m.nil) return;
    Use use{Use::Kind::Array, {}, nullptr};
    use.destination.owner = owner;
    use.destination.property = &p;
    if (m.href.empty()) {
        addSink(child, Sink{Use::Kind::Array, owner, &p, 0, false}, {});
        return;
    }
    IdTable::Entry& entry = d_.ids_.entry(m.href);
    if (entry.ordinal == 0) {
        keepReferrer(child, d_.addWaiting(entry, Waiting{use, false, none, nullptr}));
    } else if (entry.recording != none) {
        d_.queueReplay({entry.recording, use, false, nullptr});
    } else if (entry.open && entry.openFrame != none) {
        d_.live_->addLate(entry.openFrame, use, nullptr);
    }
}

void StreamDecoder::Walker::placeScalar(Frame& child, const Markers& m,
                                        const std::shared_ptr<Remotable>& owner,
                                        const PropertyInfo& p) {
    Use use{Use::Kind::Scalar, {}, nullptr};
    use.destination.owner = owner;
    use.destination.property = &p;
    if (m.href.empty()) {
        if (m.nil) {
            d_.setScalar(*owner, p, defaultText(p));
        } else {
            addSink(child, Sink{Use::Kind::Scalar, owner, &p, 0, false}, {});
        }
        return;
    }
    IdTable::Entry& entry = d_.ids_.entry(m.href);
    if (entry.ordinal == 0) {
        keepReferrer(child, d_.addWaiting(entry, Waiting{use, m.nil, none, nullptr}));
    } else if (entry.nil) {
        d_.setScalar(*owner, p, defaultText(p));
    } else if (entry.textKept) {
        d_.setScalar(*owner, p, d_.ids_.texts()[entry.text]);
    } else if (entry.recording != none) {
        d_.queueReplay({entry.recording, use, false, nullptr});
    } else if (entry.open && entry.openFrame != none) {
        d_.live_->addLate(entry.openFrame, use, nullptr);
    }
}

void StreamDecoder::Walker::addSink(Frame& frame, Sink sink,
                                    std::span<const XmlPushParser::Attribute> attributes) {
    if (sink.kind == Use::Kind::Record) {
        sink.properties = &d_.types_.wirePropertiesOf(sink.record->typeInfo());
        bool wantsText = false;
        for (const WireProperty& bound : *sink.properties) {
            const PropertyInfo& p = *bound.info;
            wantsText = wantsText || p.has(ixText);
            if (!p.isAttribute() || p.has(ixText)) continue;
            for (const XmlPushParser::Attribute& a : attributes) {
                if (a.name == bound.wireName) {
                    d_.setScalar(*sink.record, p, std::string(a.value));
                    break;
                }
            }
        }
        sink.wantsText = wantsText;
        if (wantsText) needText(frame, true);
    } else if (sink.kind == Use::Kind::Scalar) {
        needText(frame, true);
    }
    frame.sinks.push_back(std::move(sink));
}

void StreamDecoder::Walker::addLate(std::uint32_t frame, const Use& use,
                                    std::shared_ptr<Remotable> record) {
    // What already went past is not read again: the rest of the element is.
    if (frame >= depth_) return;
    Sink sink{use.kind, use.destination.owner, use.destination.property, 0, false};
    if (use.kind == Use::Kind::Record) sink.record = std::move(record);
    addSink(frames_[frame], std::move(sink), {});
}

void StreamDecoder::Walker::resolveWaiting(Frame& frame,
                                           std::span<const XmlPushParser::Attribute> attributes) {
    std::uint32_t next = d_.ids_.entries()[frame.entry].firstWaiting;
    d_.ids_.entries()[frame.entry].firstWaiting = none;
    d_.ids_.entries()[frame.entry].lastWaiting = none;
    const bool nil = d_.ids_.entries()[frame.entry].nil;
    while (next != none) {
        const std::uint32_t at = next;
        Waiting waiting = std::move(d_.waiting_[at]);
        next = waiting.next;
        d_.waiting_[at] = Waiting{};
        d_.waiting_[at].next = d_.freeWaiting_;
        d_.freeWaiting_ = at;
        const Use& use = waiting.use;
        switch (use.kind) {
            case Use::Kind::Record:
                if (nil) {
                    use.destination.put(nullptr, d_);
                } else {
                    bool made = false;
                    std::shared_ptr<Remotable> record =
                        d_.sharedRecord(frame.entry, *use.declared, made);
                    if (made) {
                        addSink(frame, Sink{Use::Kind::Record, record, nullptr, 0, false},
                                attributes);
                    }
                    use.destination.put(std::move(record), d_);
                }
                break;
            case Use::Kind::Array:
                addSink(frame,
                        Sink{Use::Kind::Array, use.destination.owner, use.destination.property, 0,
                             false},
                        {});
                break;
            case Use::Kind::Scalar:
                addSink(frame,
                        Sink{Use::Kind::Scalar, use.destination.owner, use.destination.property, 0,
                             nil},
                        {});
                break;
        }
    }
}

std::uint32_t StreamDecoder::Walker::record(Frame& frame) {
    if (frame.recording != none) return frame.recording;
    Recording recording;
    recording.firstOrdinal = frame.ordinal;
    if (live_) {
        // Called while the element's start is handled: its start is the first event kept.
        if (!frame.logged) {
            frame.logBegin = d_.log_.size();
            d_.log_.startElement(startName_, startAttributes_);
            frame.logged = true;
        }
        recording.begin = frame.logBegin;
        ++recordingDepth_;
    } else {
        recording.begin = frame.startOffset;
    }
    frame.recording = static_cast<std::uint32_t>(d_.recordings_.size());
    d_.recordings_.push_back(std::move(recording));
    for (const std::uint32_t waiting : frame.waiting)
        d_.waiting_[waiting].referrer = frame.recording;
    return frame.recording;
}

void StreamDecoder::Walker::keepReferrer(Frame& frame, std::uint32_t waiting) {
    frame.waiting.push_back(waiting);
    if (frame.recording != none) {
        d_.waiting_[waiting].referrer = frame.recording;
    } else if (frame.onlyHref) {
        frame.recordOnContent = true;
    } else {
        record(frame);  // its attributes count
    }
}

void StreamDecoder::Walker::contentArrives(Frame& frame) {
    frame.hasContent = true;
    if (!frame.recordOnContent || frame.recording != none) return;
    // The referrer's start as a replay reads it: its name and its href play no part there.
    startName_ = "_";
    startAttributes_ = {};
    record(frame);
}

void StreamDecoder::Walker::needText(Frame& frame, bool markup) {
    if (frame.text) return;
    frame.text =
        d_.takeText(markup ? ElementText::Mode::TextOrMarkup : ElementText::Mode::TextOnly);
    collecting_.push_back(static_cast<std::size_t>(&frame - frames_.data()));
}

// ----- The walker: text and elements ending -----

void StreamDecoder::Walker::text(std::string_view piece, bool cdata) {
    if (d_.stopped() || depth_ == 0) return;
    try {
        contentArrives(frames_[depth_ - 1]);
        if (live_ && recordingDepth_ > 0) d_.log_.text(piece, cdata);
        for (const std::size_t at : collecting_) frames_[at].text->text(piece, cdata);
    } catch (...) {
        d_.fail(std::current_exception());
    }
}

void StreamDecoder::Walker::documentType() {
    // A SOAP message carries no DTD; entity tricks have no place in a response.
    d_.fail(std::make_exception_ptr(
        SoapMessageError("A SOAP message must not contain a document type declaration")));
}

void StreamDecoder::Walker::endElement() {
    if (d_.stopped() || depth_ == 0) return;
    try {
        Frame& frame = frames_[depth_ - 1];
        if (frame.logged) d_.log_.endElement();
        if (frame.recording != none) {
            Recording& recording = d_.recordings_[frame.recording];
            recording.end = live_ ? d_.log_.size() : reader_->position();
            recording.complete = true;
            recording.scope = scope_.inForce();
            if (live_) --recordingDepth_;
        }
        finishText(frame);
        if (frame.role != Role::Plain) finishEnvelopeRole(frame);
        if (frame.ownsEntryLive) {
            IdTable::Entry& entry = d_.ids_.entries()[frame.entry];
            entry.open = false;
            entry.openFrame = none;
        }
        frame.sinks.clear();
        scope_.leave();
        --depth_;
        for (const std::size_t at : collecting_) frames_[at].text->endChild();
    } catch (...) {
        d_.fail(std::current_exception());
    }
    if (live_ && !d_.replays_.empty()) d_.runReplays();
}

void StreamDecoder::Walker::finishText(Frame& frame) {
    if (!frame.text) return;
    std::unique_ptr<ElementText> gatherer = std::move(frame.text);
    const auto self = static_cast<std::size_t>(&frame - frames_.data());
    std::erase(collecting_, self);
    std::string text;
    const bool whole = gatherer->finish(text);
    const bool plain = whole && !gatherer->sawElement();
    d_.giveBack(std::move(gatherer));
    if (frame.ownsEntryLive && plain) {
        // Kept for a later reference to it as a scalar.
        IdTable::Entry& entry = d_.ids_.entries()[frame.entry];
        entry.text = static_cast<std::uint32_t>(d_.ids_.texts().size());
        entry.textKept = true;
        d_.ids_.texts().push_back(text);
    }
    if (!whole) return;
    if (frame.role == Role::FaultPart) {
        faultParts_[frame.faultPart] = text;
        hasFaultPart_[frame.faultPart] = true;
    }
    for (const Sink& sink : frame.sinks) {
        if (sink.kind == Use::Kind::Scalar) {
            d_.setScalar(*sink.record, *sink.property,
                         sink.nil ? defaultText(*sink.property) : text);
        } else if (sink.kind == Use::Kind::Record && sink.wantsText) {
            for (const WireProperty& bound : *sink.properties) {
                if (bound.info->has(ixText)) d_.setScalar(*sink.record, *bound.info, text);
            }
        }
    }
}

void StreamDecoder::Walker::finishEnvelopeRole(Frame& frame) {
    switch (frame.role) {
        case Role::Envelope:
            if (!frame.hasContent) throw SoapMessageError("Invalid SOAP request");
            break;
        case Role::Response: {
            const std::uint32_t count = frame.elementChildren;
            const std::uint32_t chosen =
                count == 1 || (count > 1 && firstMatches_) ? 0 : laterChoice_;
            d_.chosen_ = count == 0 ? none : chosen;
            break;
        }
        case Role::Fault: {
            // A fault's text as the user reads it: surrogate references joined into their
            // character.
            for (std::string& part : faultParts_) joinSurrogatePairs(part);
            SoapFault error(faultParts_[1]);
            if (hasFaultPart_[0]) error.faultCode = faultParts_[0];
            if (hasFaultPart_[2]) error.faultActor = faultParts_[2];
            if (hasFaultPart_[3]) error.faultDetail = faultParts_[3];
            throw error;
        }
        default:
            break;
    }
}

void StreamDecoder::Walker::replay(const Replay& what) {
    const Recording& recording = d_.recordings_[what.recording];
    root_ = &what;
    nextOrdinal_ = recording.firstOrdinal;
    const NamespaceScope::Bindings scope = recording.scope;
    scope_.enter(scope);
    EventLog::Reader reader(d_.log_, recording.begin, recording.end);
    reader_ = &reader;
    for (;;) {
        const EventLog::Reader::Kind kind = reader.next();
        if (kind == EventLog::Reader::Kind::None || d_.stopped()) break;
        switch (kind) {
            case EventLog::Reader::Kind::Start:
                startElement(reader.name(), reader.attributes());
                break;
            case EventLog::Reader::Kind::Text:
                text(reader.textPiece(), reader.cdata());
                break;
            default:
                endElement();
                break;
        }
    }
    reader_ = nullptr;
    root_ = nullptr;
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
                            setScalar(*use.destination.owner, *use.destination.property,
                                      waiting.nil ? defaultText(*use.destination.property) : "");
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
