// What the elements near the top of an envelope are to a StreamDecoder: which of them hold
// the values and where those go. A response's roles find the return value or the fault; a
// request's the header blocks and the operation's arguments. The walker asks about every
// element down to roleDepth as the document arrives and tells when one with a role ends;
// the values themselves it decodes alike for both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "soap/errors.h"
#include "soap/internal/stream_walker.h"

namespace soap {

class StreamDecoder::Roles {
public:
    // Envelope, Header or Body, their children, and those children's children.
    static constexpr std::size_t roleDepth = 4;
    // An element's role; each side numbers its own.
    using Role = std::uint8_t;
    static constexpr Role noRole = 0;
    // No top value.
    static constexpr std::uint32_t noSlot = 0xFFFFFFFF;

    Roles() = default;
    Roles(const Roles&) = delete;
    Roles& operator=(const Roles&) = delete;
    virtual ~Roles() = default;

    // An element starts: its role. It may place a value at the element (walker.placeTop)
    // or ask for its text (walker.gatherText); raising ends the reading with that problem.
    virtual Role start(Walker& walker, const Walker::ElementStart& element) = 0;
    // An element with a role ends; raising ends the reading with that problem.
    virtual void end(Role role, const Walker::ElementEnd& element) = 0;
    // What the document's type declaration is answered with.
    [[noreturn]] virtual void refuseDocumentType() = 0;
    // The deepest an element may stand (1: the document element); what standing deeper is
    // answered with.
    virtual std::size_t maxDepth() const { return SIZE_MAX; }
    [[noreturn]] virtual void refuseDepth() {
        throw SoapMessageError("The message nests its elements too deep");
    }
    // Whether a scalar property that cannot be read ends the reading (a response: the
    // answer is broken) or is kept against its record while the rest is read (a request:
    // the service answers for the part it cannot read).
    virtual bool readsPastPropertyProblems() const { return false; }
};

}  // namespace soap
