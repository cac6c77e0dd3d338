// The walker of a StreamDecoder: the events of the document as it arrives (live) or of a kept
// element read again (a replay), each element given to what it is read for. The decoder's
// Roles place the values near the top of the envelope through it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "soap/internal/stream_decoder.h"

namespace soap {

class StreamDecoder::Walker : public XmlPushParser::Handler {
    struct Frame;

public:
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
    // An element starting, as the roles see it.
    struct ElementStart {
        Frame& frame;
        std::size_t depth;        // 1: the document element
        std::uint8_t parentRole;  // Roles::noRole for the document element
        std::uint32_t position;   // elements of the parent before it
        std::string_view name;    // as written, with its prefix
        const Markers& markers;
        std::span<const XmlPushParser::Attribute> attributes;
    };
    // An element with a role ending.
    struct ElementEnd {
        std::uint32_t elementChildren;
        bool hasContent;
        const std::string* text;  // what gatherText gathered, when it was asked and is whole
    };

    Walker(StreamDecoder& decoder, bool live);

    void startElement(std::string_view name,
                      std::span<const XmlPushParser::Attribute> attributes) override;
    void endElement() override;
    void text(std::string_view piece, bool cdata) override;
    void documentType() override;

    // Reads a kept element again for what the replay asks of it.
    void replay(const Replay& what);
    // Adds what a reference asks of an element still open in the live stream: the rest of
    // its content is decoded for it too.
    void addLate(std::uint32_t frame, const Use& use, const std::shared_ptr<Remotable>& record);

    // For the roles. The namespace an element's name is in.
    std::string_view namespaceOf(std::string_view qualifiedName) const;
    StreamDecoder& decoder() { return d_; }
    // The starting element holds a value of that type for the top value `slot`: a record
    // (or nil), or a scalar's text. Arrays are not read there.
    void placeTop(const ElementStart& element, const TypeInfo& type, std::uint32_t slot);
    // The starting element's text is gathered for its end.
    void gatherText(const ElementStart& element, ElementText::Mode mode);

private:
    struct Sink {
        Use::Kind kind = Use::Kind::Record;
        std::shared_ptr<Remotable> record;       // Record: the one filled; else the owner
        const PropertyInfo* property = nullptr;  // Array, Scalar
        std::uint64_t matched = 0;               // Record: properties that found their child
        bool nil = false;                        // Scalar
        bool wantsText = false;                  // Record: a property is the element's text
        std::uint32_t top = none;                // Scalar: the top value it is, if one
        const std::vector<WireProperty>* properties = nullptr;  // Record: of its class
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
        std::uint8_t role = 0;               // what it is to the roles
        bool roleText = false;               // its text goes to the roles
        std::uint32_t elementChildren = 0;
    };

    // A sink that reads an element for what a use asks: `record` is the record to fill.
    static Sink sinkFor(const Use& use, const std::shared_ptr<Remotable>& record, bool nil);
    static Sink scalarSink(const Destination& to, bool nil);
    Markers scan(std::span<const XmlPushParser::Attribute> attributes) const;
    const TypeInfo* wireClassOf(const Markers& m);
    Frame& push();
    void dispatch(Sink& parent, Frame& child, std::string_view name, const Markers& m,
                  std::span<const XmlPushParser::Attribute> attributes);
    void placeRecord(Frame& child, const Markers& m, const TypeInfo& declared,
                     const Destination& to, std::span<const XmlPushParser::Attribute> attributes);
    void placeArray(Frame& child, const Markers& m, const std::shared_ptr<Remotable>& owner,
                    const PropertyInfo& p);
    void placeScalar(Frame& child, const Markers& m, const Destination& to);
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
    // The gathered text goes where it was asked for; the roles' part is left in roleText_.
    void finishText(Frame& frame);

    StreamDecoder& d_;
    const bool live_;
    const std::size_t maxDepth_;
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
    // The text of the element with a role that just ended, when it asked for it.
    std::string roleText_;
    bool hasRoleText_ = false;
};
}  // namespace soap
