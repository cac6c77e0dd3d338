/*
 * Sorts a response's elements into roles, picks out the return value and turns a fault into an
 * exception. The start handler decides from the parent's role and, for the response element's
 * children, reserves decoder slots; the end handler settles what could not be known earlier, such
 * as how many children there were. Fault parts are gathered as text, stored when each part ends
 * and thrown together as a SoapFault when the Fault ends. The result can be asked for only after
 * the response element has ended, since that is when the slot is chosen.
 */
#include "soap/internal/response_roles.h"

#include "soap/errors.h"
#include "soap/namespaces.h"
#include "soap/text_encoding.h"
#include "soap/xml_names.h"

namespace soap {

ResponseRoles::ResponseRoles(const InterfaceRegistry& interfaces, const InterfaceInfo& interface,
                             const OperationInfo& operation)
    : returnNames_(interfaces.returnNames(interface)), operation_(operation) {}

ResponseRoles::Role ResponseRoles::start(StreamDecoder::Walker& walker,
                                         const StreamDecoder::Walker::ElementStart& element) {
    const std::string_view local = xml::localName(element.name);
    if (element.depth == 1) {
        const std::string_view ns = walker.namespaceOf(element.name);
        if (local != "Envelope" || (ns != ns::soapEnvelope && ns != ns::soap12Envelope)) {
            throw SoapMessageError("DocumentElement " + std::string(ns::soapEnvelope) +
                                   ":Envelope expected, " + std::string(ns) + ":" +
                                   std::string(local) + " found");
        }
        return Envelope;
    }
    switch (element.parentRole) {
        case Envelope:
            if (local == "Header") {
                // A repeated Header or Body fails the whole response instead of being skipped.
                if (seenHeader_) throw SoapMessageError("Invalid SOAP response");
                seenHeader_ = true;
                return Header;
            }
            if (local == "Body") {
                if (seenBody_) throw SoapMessageError("Invalid SOAP response");
                seenBody_ = true;
                return Body;
            }
            return noRole;
        case Header: {
            // Only the unprefixed attribute counts; no header class is known to handle any block.
            const auto& m = element.markers;
            if (m.hasMustUnderstand && xml::isTrueFlag(m.mustUnderstand)) {
                SoapFault error("Soap header " + std::string(local) +
                                " with attribute 'mustUnderstand' set to true was not handled");
                error.faultCode = "mustUnderstandFlag";
                throw error;
            }
            return noRole;
        }
        case Body:
            if (element.position != 0) return noRole;
            // Any first child not called Fault is taken as the response element; its name is not
            // compared with the operation's.
            return local == "Fault" ? Fault : Response;
        case Fault: {
            static constexpr std::string_view parts[] = {"faultcode", "faultstring", "faultactor",
                                                         "detail"};
            for (int i = 0; i < 4; ++i) {
                if (!xml::equalsIgnoreCase(local, parts[i])) continue;
                walker.gatherText(
                    element, i == 3 ? ElementText::Mode::Self : ElementText::Mode::TextOrMarkup);
                // The order of parts, of the roles from FaultCode on and of faultParts_ must
                // agree. For "faultactor", i is 2, the role is FaultCode + 2 = FaultActor, and
                // end() stores the text in faultParts_[2].
                return static_cast<Role>(FaultCode + i);
            }
            return noRole;
        }
        case Response: {
            // The only child is the return value; among several, the first of a return name.
            const std::uint32_t k = element.position;
            const bool matches = matchesReturnName(local);
            std::uint32_t* slot = nullptr;
            // The first child is decoded even when its name does not match, because it may prove
            // to be the only one. With the return name "return" and children "x" and "return", x
            // goes to firstSlot_ and return to laterSlot_, and end() picks the latter.
            if (k == 0) {
                firstMatches_ = matches;
                slot = &firstSlot_;
            } else if (!firstMatches_ && laterSlot_ == noSlot && matches) {
                slot = &laterSlot_;
            }
            if (slot != nullptr) {
                *slot = walker.decoder().addTop();
                walker.placeTop(element, *operation_.result, *slot);
            }
            return noRole;
        }
        default:
            return noRole;
    }
}

// Walks a list separated by semicolons, ignoring case. For "return;result" it tries "return", then
// "result", where no semicolon is left and rest becomes empty. An empty list matches nothing.
bool ResponseRoles::matchesReturnName(std::string_view local) const {
    std::string_view rest = returnNames_;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        if (xml::equalsIgnoreCase(local, rest.substr(0, semicolon))) return true;
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    }
    return false;
}

void ResponseRoles::end(Role role, const StreamDecoder::Walker::ElementEnd& element) {
    switch (role) {
        case Envelope:
            if (!element.hasContent) throw SoapMessageError("Invalid SOAP request");
            break;
        case Response: {
            const std::uint32_t count = element.elementChildren;
            // With several children and no matching name, laterSlot_ is still noSlot, so result()
            // gives null.
            chosen_ = count == 0 ? noSlot : count == 1 || firstMatches_ ? firstSlot_ : laterSlot_;
            break;
        }
        case FaultCode:
        case FaultString:
        case FaultActor:
        case Detail:
            // The flag tells a part that came empty from one that did not come, so the fault's
            // other fields are set only from parts that were there.
            if (element.text != nullptr) {
                faultParts_[role - FaultCode] = *element.text;
                hasFaultPart_[role - FaultCode] = true;
            }
            break;
        case Fault: {
            // A fault's text as the user reads it: surrogate references joined into their
            // character.
            for (std::string& part : faultParts_) joinSurrogatePairs(part);
            SoapFault error(faultParts_[1]);
            if (hasFaultPart_[0]) error.faultCode = faultParts_[0];
            if (hasFaultPart_[2]) error.faultActor = faultParts_[2];
            if (hasFaultPart_[3]) error.faultDetail = faultParts_[3];
            // The fault leaves through end() as an exception, so whoever feeds the events must let
            // it pass or store it.
            throw error;
        }
        default:
            break;
    }
}

void ResponseRoles::refuseDocumentType() {
    throw SoapMessageError("A SOAP message must not contain a document type declaration");
}

std::shared_ptr<Remotable> ResponseRoles::result(StreamDecoder& decoder) const {
    return chosen_ == noSlot ? nullptr : decoder.top(chosen_).record;
}

}  // namespace soap
