/*
 * Turns start, text and end events into records, array items and scalar text. It keeps a stack of
 * frames, one for each open element, whose sinks say what the element's children and text are for:
 * a start hands the child to its parent's sinks and then asks the roles, an end hands the gathered
 * text to the element's own sinks. A reference ahead waits in the decoder; one back shares a
 * record, joins an element still open or queues a replay. Replays send logged events through the
 * same methods, and share the id table, log and recordings with the live walk.
 */
#include "soap/internal/stream_walker.h"

#include "soap/internal/instance_attributes.h"
#include "soap/internal/stream_roles.h"
#include "soap/property_visitor.h"
#include "soap/xml_names.h"

namespace soap {

namespace {

// Only a record's first 64 properties are told apart when a child repeats a name; no class
// of a peer comes near that.
constexpr std::size_t trackedProperties = 64;

}  // namespace

StreamDecoder::Walker::Walker(StreamDecoder& decoder, bool live)
    : d_(decoder), live_(live), maxDepth_(decoder.roles_.maxDepth()) {}

// ----- Markers and classes -----

StreamDecoder::Walker::Markers StreamDecoder::Walker::scan(
    std::span<const XmlPushParser::Attribute> attributes) const {
    // The element's own namespace declarations must be in scope before this runs, as prefixes are
    // resolved here. The first attribute that says nil settles it; typed names are only collected,
    // since the best of them is known after the last attribute.
    Markers m;
    std::string_view typeCandidates[3];
    int typeCount = 0;
    std::string_view unqualifiedType;
    bool hasUnqualifiedType = false;
    for (const XmlPushParser::Attribute& a : attributes) {
        const std::string_view name = a.name;
        if (name == "href") {
            // "#a1" gives a1. A bare "#" or a value without the "#" gives an empty view, which the
            // place methods treat as no reference at all.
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
            } else if (!m.nil) {
                m.nil = instance::saysNil(local, a.value,
                                          [&] { return scope_.resolve(name.substr(0, colon)); });
            }
        }
    }
    // The xsi:type of the best ranked instance namespace; else the unqualified attribute.
    int rank = 0;
    // On equal rank the earlier attribute stays, and a prefix ranking 0 is never taken. The
    // unprefixed type counts only when no prefixed one ranked.
    for (int i = 0; i < typeCount; ++i) {
        const int found = instance::namespaceRank(scope_.resolve(xml::prefixOf(typeCandidates[i])));
        if (found > rank) {
            rank = found;
            for (const XmlPushParser::Attribute& a : attributes) {
                if (a.name == typeCandidates[i]) m.type = a.value;
            }
        }
    }
    if (rank == 0 && hasUnqualifiedType) m.type = unqualifiedType;
    return m;
}

const TypeInfo* StreamDecoder::Walker::wireClassOf(const Markers& m) {
    // Null means the wire named no class, and the declared one is used. For "n:Person" the prefix
    // n is resolved in the scope now in force, so this can't be put off until the element has
    // ended.
    if (m.type.empty()) return nullptr;
    return d_.classFromWire(scope_.resolve(xml::prefixOf(m.type)), xml::localName(m.type));
}

// ----- The walker: elements starting -----

StreamDecoder::Walker::Frame& StreamDecoder::Walker::push() {
    // Frames are reused: depth_ says how many are open, and a slot beyond it still holds what an
    // earlier element left, so a field added to Frame needs its reset here. The text gatherer
    // needs none, as finishText() moves it out when the element ends.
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
    frame.role = Roles::noRole;
    frame.roleText = false;
    frame.elementChildren = 0;
    return frame;
}

void StreamDecoder::Walker::startElement(std::string_view name,
                                         std::span<const XmlPushParser::Attribute> attributes) {
    if (live_) d_.sawElement_ = true;
    if (d_.stopped()) return;
    try {
        Frame* parent = depth_ > 0 ? &frames_[depth_ - 1] : nullptr;
        // Must come before the child is logged: if the parent is a referrer whose recording was
        // put off, its start has to enter the log ahead of its first content.
        if (parent != nullptr) contentArrives(*parent);
        for (const std::size_t at : collecting_) frames_[at].text->startChild(name, attributes);
        // A TextOnly gatherer gives up at an element: it hears no more.
        std::erase_if(collecting_, [&](std::size_t at) { return frames_[at].text->gaveUp(); });
        Frame& frame = push();
        // push() may grow frames_ and move the frames, so the parent's address is taken again.
        parent = depth_ > 1 ? &frames_[depth_ - 2] : nullptr;
        scope_.enter(attributes);
        if (live_ && depth_ > maxDepth_) d_.roles_.refuseDepth();
        // Kept for record(), which may log this start later in the same call. The views are good
        // only while this event is handled.
        startName_ = name;
        startAttributes_ = attributes;
        if (!live_) frame.startOffset = reader_->eventBegin();
        if (live_ && recordingDepth_ > 0) {
            // An enclosing element is being recorded, so this start is in the log already.
            // Remembering its offset lets record() begin a nested recording there without logging
            // the start twice.
            frame.logBegin = d_.log_.size();
            d_.log_.startElement(name, attributes);
            frame.logged = true;
        }
        const Markers m = scan(attributes);
        frame.onlyHref = attributes.size() == 1 && !m.href.empty();

        if (m.hasId) {
            if (live_) {
                IdTable::Entry& entry = d_.ids_.entry(m.id);
                // Ordinal 0 means that no element with this id has come yet. The first one takes
                // the entry; a later element repeating the id leaves it alone and is read only
                // where it stands.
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
                // Replays count ordinals from the recorded element's own, so each element gets its
                // live number again. If a recording starts at 5 and its third element owns the id,
                // that element is 7 both times, while a duplicate of the id has another number and
                // is not taken for the owner.
                frame.entry = entry->index;
            }
        }

        // A replay's first element has no parent frame whose sinks could say what it is for, so
        // the use stored with the replay does. Its record was handed to its destination when the
        // replay was queued and is only filled here.
        if (root_ != nullptr && depth_ == 1) {
            // A replay's first element is read for what the replay asks.
            const Use& use = root_->use;
            if (use.kind == Use::Kind::Scalar && root_->nil) {
                d_.putNil(use.destination);
            } else {
                addSink(frame, sinkFor(use, root_->record, false), attributes);
            }
        } else if (parent != nullptr) {
            // A reference back to the parent may add to its sinks meanwhile: by index.
            const std::vector<Sink>& sinks = parent->sinks;
            for (std::size_t i = 0, n = sinks.size(); i < n; ++i) {
                // Worked on as a copy, because dispatching may append to this same vector and move
                // its items. The bits in matched are then written back by index. As n is fixed
                // beforehand, a sink that this child adds to its parent does not get the child
                // itself.
                Sink sink = sinks[i];
                dispatch(sink, frame, name, m, attributes);
                parent->sinks[i].matched = sink.matched;
            }
        }
        if (live_ && depth_ <= Roles::roleDepth) {
            const ElementStart element{frame,
                                       depth_,
                                       parent != nullptr ? parent->role : Roles::noRole,
                                       parent != nullptr ? parent->elementChildren : 0,
                                       name,
                                       m,
                                       attributes};
            frame.role = d_.roles_.start(*this, element);
        }
        // Raised only now, so the roles saw the number of earlier siblings: 0 for the first child.
        if (parent != nullptr) ++parent->elementChildren;

        // An element with an id that nothing has asked for yet is kept for a later reference.
        if (frame.ownsEntryLive && frame.sinks.empty()) {
            // Decided after the sinks and the roles had their turn, since either may have asked
            // for the element. The recording starts with this element's own start event.
            d_.ids_.entries()[frame.entry].recording = record(frame);
        }
        // An element that owns an id gathers its text even if nobody wants it yet, so that a later
        // scalar reference needs no replay. It comes last because the first call for a gatherer
        // fixes its mode, and a sink that accepts markup must win.
        if (frame.ownsEntryLive) needText(frame, false);
    } catch (...) {
        d_.fail(std::current_exception());
    }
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
                // Text properties are filled in finishText() and attributes in addSink(), so only
                // element properties are matched here. The loop goes on after a match: several
                // properties sharing a wire name each get the child.
                if (p.has(ixText) || p.isAttribute() || properties[i].wireName != local) continue;
                // The first child of a property's name is its value.
                if (i < trackedProperties) {
                    // Property 3 has bit 8. The limit of 64 keeps the shift within the width of
                    // the mask.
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
                    default: {
                        Destination to;
                        to.kind = Destination::Kind::Property;
                        to.owner = parent.record;
                        to.property = &p;
                        placeScalar(child, m, to);
                        break;
                    }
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
            // The index is taken before the append: with two items present the new one gets index
            // 2 and the size becomes 3. The null holds the place, so an item whose reference is
            // settled later still lands in document order.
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
    // The element's own nil goes before its href.
    if (m.nil) {
        to.put(nullptr, d_);
        return;
    }
    if (!m.href.empty()) {
        IdTable::Entry& entry = d_.ids_.entry(m.href);
        const std::uint32_t index = entry.index;
        Use use{Use::Kind::Record, to, &declared};
        if (entry.ordinal == 0) {
            // The class named here is looked up now and kept with the waiting use, because this
            // element's prefixes are out of scope by the time the id turns up.
            keepReferrer(child, d_.addWaiting(entry, Waiting{use, false, none, wireClassOf(m)}));
            return;
        }
        if (entry.nil) {
            to.put(nullptr, d_);
            return;
        }
        bool made = false;
        std::shared_ptr<Remotable> record = d_.sharedRecord(index, declared, made);
        // The record goes to its destination before it is filled, which lets records refer to each
        // other in a circle. When it was not made just now, an earlier use has already seen to
        // filling it, and reading the element again would do so twice.
        to.put(record, d_);
        if (!made) return;
        const IdTable::Entry& seen = d_.ids_.entries()[index];
        if (seen.recording != none) {
            d_.queueReplay({seen.recording, use, false, std::move(record)});
        } else if (seen.open && seen.openFrame != none) {
            // openFrame counts the live walker's frames, so the call goes to live_ even when this
            // walker is replaying.
            d_.live_->addLate(seen.openFrame, use, record);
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
        // An earlier reference already had this record made, for instance in resolveWaiting() at
        // this element's start, which also added the sink. A second sink would set the properties
        // twice.
        if (!made) return record;
    } else {
        record = d_.actualClass(wireClass, declared).create();
    }
    addSink(frame, Sink{Use::Kind::Record, record}, attributes);
    return record;
}

void StreamDecoder::Walker::placeArray(Frame& child, const Markers& m,
                                       const std::shared_ptr<Remotable>& owner,
                                       const PropertyInfo& p) {
    // Cleared before anything else, so a nil array, or one whose reference is still waiting, is
    // empty and keeps no items from before.
    p.array(*owner).clear();
    if (m.nil) return;
    Use use{Use::Kind::Array, {}, nullptr};
    use.destination.owner = owner;
    use.destination.property = &p;
    if (m.href.empty()) {
        addSink(child, Sink{Use::Kind::Array, owner, &p}, {});
        return;
    }
    IdTable::Entry& entry = d_.ids_.entry(m.href);
    if (entry.ordinal == 0) {
        keepReferrer(child, d_.addWaiting(entry, Waiting{use, false, none, nullptr}));
    } else if (entry.recording != none) {
        // Arrays are not shared as records are: each property that refers to the element has its
        // items read anew into its own array.
        d_.queueReplay({entry.recording, use, false, nullptr});
    } else if (entry.open && entry.openFrame != none) {
        d_.live_->addLate(entry.openFrame, use, nullptr);
    }
}

void StreamDecoder::Walker::placeScalar(Frame& child, const Markers& m, const Destination& to) {
    if (m.href.empty()) {
        if (m.nil) {
            d_.putNil(to);
        } else {
            addSink(child, scalarSink(to, false), {});
        }
        return;
    }
    const Use use{Use::Kind::Scalar, to, nullptr};
    IdTable::Entry& entry = d_.ids_.entry(m.href);
    if (entry.ordinal == 0) {
        keepReferrer(child, d_.addWaiting(entry, Waiting{use, m.nil, none, nullptr}));
    } else if (entry.nil) {
        d_.putNil(to);
    } else if (entry.textKept) {
        // Kept text is preferred to a replay. It is never markup, because finishText() keeps only
        // text in which no element was seen.
        d_.putText(to, d_.ids_.texts()[entry.text], false);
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
            // Attributes are at hand only at the element's start, so they are set at once, before
            // any child or text. A sink added later passes an empty span and leaves these
            // properties untouched.
            for (const XmlPushParser::Attribute& a : attributes) {
                if (a.name == bound.wireName) {
                    d_.setProperty(*sink.record, p, std::string(a.value));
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
                                    const std::shared_ptr<Remotable>& record) {
    // What already went past is not read again: the rest of the element is.
    if (frame >= depth_) return;
    addSink(frames_[frame], sinkFor(use, record, false), {});
}

// For an array the sink's record is the owner of the array property, not an item; the record
// argument matters only to a Record use.
StreamDecoder::Walker::Sink StreamDecoder::Walker::sinkFor(const Use& use,
                                                           const std::shared_ptr<Remotable>& record,
                                                           bool nil) {
    if (use.kind == Use::Kind::Scalar) return scalarSink(use.destination, nil);
    return Sink{use.kind, use.kind == Use::Kind::Record ? record : use.destination.owner,
                use.destination.property};
}

StreamDecoder::Walker::Sink StreamDecoder::Walker::scalarSink(const Destination& to, bool nil) {
    Sink sink{Use::Kind::Scalar, to.owner, to.property};
    sink.nil = nil;
    if (to.kind == Destination::Kind::Top) sink.top = to.index;
    return sink;
}

void StreamDecoder::Walker::resolveWaiting(Frame& frame,
                                           std::span<const XmlPushParser::Attribute> attributes) {
    // The list is cut from the entry before it is walked.
    std::uint32_t next = d_.ids_.entries()[frame.entry].firstWaiting;
    d_.ids_.entries()[frame.entry].firstWaiting = none;
    d_.ids_.entries()[frame.entry].lastWaiting = none;
    const bool nil = d_.ids_.entries()[frame.entry].nil;
    while (next != none) {
        const std::uint32_t at = next;
        // The slot joins the free list before its use is served, so its content is moved out and
        // its next read first. With 4 linked to 7, slot 4 is emptied and heads the free list, then
        // slot 7 is put in front of it.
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
                    // Of several waiting uses that one record fits, only the first makes it and
                    // adds a sink; the others get the same record with made false.
                    if (made) addSink(frame, Sink{Use::Kind::Record, record}, attributes);
                    use.destination.put(std::move(record), d_);
                }
                break;
            case Use::Kind::Array:
                addSink(frame, sinkFor(use, nullptr, false), {});
                break;
            case Use::Kind::Scalar:
                // The element's nil travels in the sink and is applied when the element ends, in
                // finishText().
                addSink(frame, sinkFor(use, nullptr, nil), {});
                break;
        }
    }
}

std::uint32_t StreamDecoder::Walker::record(Frame& frame) {
    // Recording an element twice gives the same recording, so all uses share one stretch of the
    // log. A live walk turns logging on for everything inside by raising recordingDepth_, which
    // endElement() lowers again; a replay logs nothing and only marks offsets in events already
    // kept.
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
    // References met before the recording existed learn of it now, so that one whose id never
    // comes can still be read from the element that made it.
    for (const std::uint32_t waiting : frame.waiting)
        d_.waiting_[waiting].referrer = frame.recording;
    return frame.recording;
}

void StreamDecoder::Walker::keepReferrer(Frame& frame, std::uint32_t waiting) {
    frame.waiting.push_back(waiting);
    // The referring element is kept in case its id never comes. One with an href and nothing else
    // has nothing worth keeping until content arrives, so its recording is put off, and an empty
    // one costs no log space.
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
    // The first caller fixes the mode and later ones share the gatherer, so whoever needs markup
    // has to ask before a caller content with plain text.
    if (frame.text) return;
    frame.text =
        d_.takeText(markup ? ElementText::Mode::TextOrMarkup : ElementText::Mode::TextOnly);
    collecting_.push_back(static_cast<std::size_t>(&frame - frames_.data()));
}

// ----- The walker: text and elements ending -----

void StreamDecoder::Walker::text(std::string_view piece, bool cdata) {
    if (d_.stopped() || depth_ == 0) return;
    try {
        // Runs before the piece is logged, so that a recording put off until now includes it.
        contentArrives(frames_[depth_ - 1]);
        if (live_ && recordingDepth_ > 0) d_.log_.text(piece, cdata);
        for (const std::size_t at : collecting_) frames_[at].text->text(piece, cdata);
    } catch (...) {
        d_.fail(std::current_exception());
    }
}

void StreamDecoder::Walker::documentType() {
    // A SOAP message carries no DTD; entity tricks have no place in it.
    try {
        d_.roles_.refuseDocumentType();
    } catch (...) {
        d_.fail(std::current_exception());
    }
}

void StreamDecoder::Walker::endElement() {
    if (d_.stopped() || depth_ == 0) return;
    try {
        Frame& frame = frames_[depth_ - 1];
        // Logged only if the start was, which keeps starts and ends in the log paired. It precedes
        // the recording's end offset, so the recording takes in its own end event.
        if (frame.logged) d_.log_.endElement();
        if (frame.recording != none) {
            Recording& recording = d_.recordings_[frame.recording];
            recording.end = live_ ? d_.log_.size() : reader_->position();
            recording.complete = true;
            // Taken before scope_.leave(), while the element's own declarations are still in
            // force.
            recording.scope = scope_.inForce();
            if (live_) --recordingDepth_;
        }
        hasRoleText_ = false;
        // Goes before the roles are told of the end, because it sets the role text they are
        // handed. Clearing hasRoleText_ first keeps an earlier element's text from reaching them.
        finishText(frame);
        if (frame.role != Roles::noRole) {
            d_.roles_.end(frame.role, ElementEnd{frame.elementChildren, frame.hasContent,
                                                 hasRoleText_ ? &roleText_ : nullptr});
        }
        if (frame.ownsEntryLive) {
            IdTable::Entry& entry = d_.ids_.entries()[frame.entry];
            entry.open = false;
            entry.openFrame = none;
        }
        frame.sinks.clear();
        scope_.leave();
        --depth_;
        // This element's own gatherer left collecting_ in finishText(), so only those of enclosing
        // elements hear of the end.
        for (const std::size_t at : collecting_) frames_[at].text->endChild();
    } catch (...) {
        d_.fail(std::current_exception());
    }
    // Replays start from the live walk alone, once the element is fully closed and its recording
    // may have become complete. A replay's own ends do not start further ones from here.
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
        // Stored even if sinks take the text below, since more references to the id may follow.
        entry.text = static_cast<std::uint32_t>(d_.ids_.texts().size());
        entry.textKept = true;
        d_.ids_.texts().push_back(text);
    }
    // Without the whole text the sinks are left alone, and neither a scalar nor a text property is
    // set from a part of it.
    if (!whole) return;
    if (frame.roleText) {
        roleText_ = text;
        hasRoleText_ = true;
    }
    for (const Sink& sink : frame.sinks) {
        if (sink.kind == Use::Kind::Scalar) {
            if (sink.top != none) {
                TopValue& value = d_.tops_[sink.top];
                if (sink.nil) {
                    value.nil = true;
                } else {
                    value.text = text;
                    // Text that held elements is still delivered to a top value, marked so the
                    // reader knows it is XML.
                    value.markup = !plain;
                }
            } else if (sink.nil) {
                d_.putNil(Destination{Destination::Kind::Property, sink.record, sink.property});
            } else {
                d_.setProperty(*sink.record, *sink.property, text);
            }
        } else if (sink.kind == Use::Kind::Record && sink.wantsText) {
            for (const WireProperty& bound : *sink.properties) {
                if (bound.info->has(ixText)) d_.setProperty(*sink.record, *bound.info, text);
            }
        }
    }
}

// ----- For the roles -----

std::string_view StreamDecoder::Walker::namespaceOf(std::string_view qualifiedName) const {
    return scope_.resolve(xml::prefixOf(qualifiedName));
}

void StreamDecoder::Walker::placeTop(const ElementStart& element, const TypeInfo& type,
                                     std::uint32_t slot) {
    // Meant to be called from Roles::start(), as the element's frame, markers and attributes are
    // those of the event being handled.
    Destination to;
    to.kind = Destination::Kind::Top;
    to.index = slot;
    switch (type.kind) {
        case TypeKind::Record:
            placeRecord(element.frame, element.markers, type, to, element.attributes);
            break;
        case TypeKind::Array:
            break;
        default:
            placeScalar(element.frame, element.markers, to);
            break;
    }
}

void StreamDecoder::Walker::gatherText(const ElementStart& element, ElementText::Mode mode) {
    Frame& frame = element.frame;
    frame.roleText = true;
    if (frame.text) return;  // gathered already for a reference that came first
    frame.text = d_.takeText(mode);
    if (mode == ElementText::Mode::Self) frame.text->startSelf(element.name, element.attributes);
    collecting_.push_back(static_cast<std::size_t>(&frame - frames_.data()));
}

void StreamDecoder::Walker::replay(const Replay& what) {
    const Recording& recording = d_.recordings_[what.recording];
    root_ = &what;
    // Numbering starts again at the recorded element's ordinal, which is how startElement()
    // recognises the owners of ids.
    nextOrdinal_ = recording.firstOrdinal;
    // Copied, because reading may add to recordings_ and move its items, after which the reference
    // above is no longer good. The offsets, too, are used before the first event is read.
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
    // The reader is a local of this call and the replay belongs to the caller, so neither pointer
    // may outlast it.
    reader_ = nullptr;
    root_ = nullptr;
}

}  // namespace soap
