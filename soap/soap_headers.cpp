/*
 * Keeps two lists of shared headers. Sending appends to the outgoing one, which a call reads as
 * plain pointers; taking moves the first match out of the incoming one, so repeated takes walk
 * through several headers of a class in order of arrival.
 */
#include "soap/soap_headers.h"

#include <algorithm>

#include "soap/type_registry.h"

namespace soap {

void SoapHeaders::send(std::shared_ptr<SoapHeader> header) {
    if (!header) return;
    // Compares pointers, not contents: two equal but distinct headers are both queued.
    if (std::find(outgoing_.begin(), outgoing_.end(), header) != outgoing_.end()) return;
    outgoing_.push_back(std::move(header));
}

std::shared_ptr<SoapHeader> SoapHeaders::take(const TypeInfo& cls) {
    const auto found = std::find_if(incoming_.begin(), incoming_.end(), [&](const auto& header) {
        return header->typeInfo().derivesFrom(cls);
    });
    if (found == incoming_.end()) return nullptr;
    std::shared_ptr<SoapHeader> header = std::move(*found);
    incoming_.erase(found);
    return header;
}

std::shared_ptr<SoapHeader> SoapHeaders::take(std::string_view name, std::string_view ns) {
    const ClassLookup lookup = typeRegistry().classFromWire(ns, name);
    return lookup.cls != nullptr ? take(*lookup.cls) : nullptr;
}

// The pointers stay usable only while the queue still holds the headers, so clear it after their
// last use.
std::vector<SoapHeader*> SoapHeaders::outgoing() const {
    std::vector<SoapHeader*> headers;
    headers.reserve(outgoing_.size());
    for (const auto& header : outgoing_) headers.push_back(header.get());
    return headers;
}

}  // namespace soap
