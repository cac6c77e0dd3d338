// The walker of a StreamDecoder: the events of the document as it arrives (live) or of a kept
// element read again (a replay), each element given to what it is read for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "soap/internal/stream_decoder.h"

namespace soap {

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
}  // namespace soap
