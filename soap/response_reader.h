// Reads a response envelope while its bytes arrive: each received piece goes to the push
// parser, and the result's records are built as their elements come. Multi-reference
// elements become records under their id as they arrive; a reference to an id not seen
// yet waits and is resolved when the element arrives or, at the latest, when the document
// ends. No tree of the message and no copy of the body is kept (a body in an encoding other
// than UTF-8, Latin-1 or ASCII excepted: it is read whole).
//
// Errors are kept until finish() and raised there in the order a body read whole gives
// them: broken UTF-8, then the parser's refusal ("no element" for bytes without any), then
// a document type declaration, then what the envelope says (a fault, a header that must be
// understood, a malformed envelope).
#pragma once

#include <memory>
#include <string_view>

#include "soap/interface_info.h"
#include "soap/interface_registry.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace soap {

class ResponseReader {
public:
    // Reading reads the registries only: they are frozen here if start-up has not done so.
    ResponseReader(TypeRegistry& types, InterfaceRegistry& interfaces,
                   const InterfaceInfo& interface, const OperationInfo& operation);
    ResponseReader(const ResponseReader&) = delete;
    ResponseReader& operator=(const ResponseReader&) = delete;
    ~ResponseReader();

    // One piece of the body, in the order received. Bad input is not raised here (only
    // running out of memory is): what is wrong is told by finish().
    void feed(std::string_view piece);
    // After the last piece: the operation's result (null when the response returns none),
    // or SoapFault, SoapMessageError or XmlParseError.
    std::shared_ptr<Remotable> finish();

    // The whole body at once: feed and finish.
    std::shared_ptr<Remotable> read(std::string_view body) {
        feed(body);
        return finish();
    }

private:
    class Decoder;
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace soap
