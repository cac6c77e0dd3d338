// What the elements of the envelope are to the walker: the Envelope, Header (and blocks the
// client must understand), Body, a fault and its parts, and the return value among the
// response element's children.
#include "soap/errors.h"
#include "soap/internal/stream_walker.h"
#include "soap/namespaces.h"
#include "soap/text_encoding.h"
#include "soap/xml_names.h"

namespace soap {

// Gives an element near the top of a response its role from the role of its parent, and acts on
// that role when the element ends. A start checks the document element, refuses a second Header or
// Body, opens gatherers for the parts of a fault and places the return value; an end settles which
// child was the return value, or raises the fault. Both halves share firstMatches_ and
// laterChoice_, so children must be seen in document order, with elementChildren still counting
// only the earlier siblings.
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
            // Only local names are compared from here down; the namespace is checked on the
            // Envelope alone.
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
            // Only the first child of Body can be the response or the fault. Later siblings, such
            // as elements that references point to, get no role here and are not mistaken for the
            // answer.
            if (parent->elementChildren == 0) {
                frame.role = local == "Fault" ? Role::Fault : Role::Response;
            }
            break;
        case Role::Fault: {
            static constexpr std::string_view parts[] = {"faultcode", "faultstring", "faultactor",
                                                         "detail"};
            // The position in parts is also the index into faultParts_ and hasFaultPart_.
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
            // With children a, b and return, and return among the names: a is read as it may be
            // the only child, b is passed over, and return sets laterChoice_ to 2 and is read too.
            // Were a itself a return name, nothing after it would be read.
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
    // This string owns the text that rest looks into, so it must outlive the loop. For
    // "return;result" the loop compares return, then result, and ends as no semicolon is left.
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

void StreamDecoder::Walker::finishEnvelopeRole(Frame& frame) {
    switch (frame.role) {
        case Role::Envelope:
            if (!frame.hasContent) throw SoapMessageError("Invalid SOAP request");
            break;
        case Role::Response: {
            const std::uint32_t count = frame.elementChildren;
            // A single child is chosen whatever its name. With several and no match, laterChoice_
            // is still none and so nothing is chosen.
            const std::uint32_t chosen =
                count == 1 || (count > 1 && firstMatches_) ? 0 : laterChoice_;
            d_.chosen_ = count == 0 ? none : chosen;
            break;
        }
        case Role::Fault: {
            // A fault's text as the user reads it: surrogate references joined into their
            // character.
            for (std::string& part : faultParts_) joinSurrogatePairs(part);
            // Raised only when the Fault element ends, so its parts may come in any order.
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

}  // namespace soap
