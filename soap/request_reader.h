// Reads a request envelope as a service reads it, by the rules and with the decoder that
// read responses (ResponseReader): the Header's blocks of registered classes as records, and
// the Body's first element as the call of one of the interface's operations, its parameters
// as a client writes them (scalars in place or by reference, records as multi-reference
// elements). A value that cannot be read does not end the reading: it is told with the
// value, so that the service can answer for it after what comes first (the security header).
//
// What is wrong with the message itself is raised by finish() in the order a body read
// whole gives it: broken UTF-8, then the parser's refusal, then a document type declaration,
// then the first problem of the envelope in document order (no SOAP 1.1 envelope, elements
// nested too deep, no Body, no operation element).
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "soap/interface_info.h"
#include "soap/interface_registry.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace soap {

// A value of the request that cannot be read: which element, and what is wrong with it.
struct RequestProblem {
    std::string element;  // the local name of the element that cannot be read
    // The element names from the value's own element down to it, "/" between them, an
    // array's item as the array's name and the item's position from 1 in brackets, an
    // attribute after "@": "params/browserFilters/filters[2]/id".
    std::string path;
    std::exception_ptr error;  // null: nothing is wrong

    explicit operator bool() const { return error != nullptr; }
};

// What a request gives for one parameter of its operation.
struct RequestArgument {
    // The operation element holds an element of the parameter's name (the first one counts).
    bool present = false;
    bool nil = false;
    std::string text;                   // a scalar's text, references to surrogate pairs joined
    bool markup = false;                // the scalar's element held elements: `text` is their XML
    std::shared_ptr<Remotable> record;  // a record (null: nil, or none came)
    std::string reference;              // the element's href as written, when it has one
    bool unresolved = false;  // the reference led to no element: the element was read itself
    // What could not be read of the value: a scalar's text, or a property of the record or
    // of a record it holds (its path starts with the parameter's name).
    RequestProblem problem;
};

// One block of the Header whose element names a registered class.
struct RequestHeaderBlock {
    const TypeInfo* type = nullptr;     // that class
    std::shared_ptr<Remotable> record;  // null when the block is nil
};

class RequestMessage {
public:
    std::string operationName;  // the local name of the Body's first element
    std::string operationNamespace;
    const OperationInfo* operation = nullptr;      // the interface's operation of that name, if any
    std::vector<RequestArgument> arguments;        // per parameter of `operation`, declared order
    std::vector<RequestHeaderBlock> headerBlocks;  // in document order

    // The first block of that class or of a class derived from it; null when none came.
    const RequestHeaderBlock* headerBlock(const TypeInfo& type) const;
    // What could not be read in the record or in a record it holds, the record's element
    // named `name` (the path's first step); nothing wrong when all was read.
    RequestProblem problemWithin(const Remotable* record, std::string_view name) const;

private:
    friend class RequestReader;
    struct Problem {
        std::string step;  // where in the record's element: a child, "@" an attribute, or its text
        std::exception_ptr error;
    };
    // The name a property of the record travels under.
    std::string wireName(const Remotable& record, const PropertyInfo& p) const;

    // The first property of each record that could not be read.
    std::unordered_map<const Remotable*, Problem> problems_;
    const TypeRegistry* types_ = nullptr;  // what the message was read with
};

class RequestReader {
public:
    // Reading reads the registries only: they are frozen here if start-up has not done so.
    // Elements may stand at most `maxDepth` deep (the Envelope is 1).
    RequestReader(TypeRegistry& types, InterfaceRegistry& interfaces,
                  const InterfaceInfo& interface, std::size_t maxDepth);
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;
    ~RequestReader();

    // One piece of the body, in the order received.
    void feed(std::string_view piece);
    // After the last piece: the request, or XmlParseError or SoapMessageError.
    RequestMessage finish();

    // The whole body at once: feed and finish.
    RequestMessage read(std::string_view body) {
        feed(body);
        return finish();
    }

private:
    class Decoder;
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace soap
