// The header lists of a proxy: outgoing headers queued for the next call only, and
// the headers received with the last response.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "soap/soap_header.h"

namespace soap {

class SoapHeaders {
public:
    // Queues a header for the next request; the same object queued twice goes once.
    void send(std::shared_ptr<SoapHeader> header);
    std::size_t sendCount() const { return outgoing_.size(); }
    SoapHeader* sendAt(std::size_t index) const { return outgoing_.at(index).get(); }
    // Removes and answers the first incoming header of that class (or a subclass).
    std::shared_ptr<SoapHeader> take(const TypeInfo& cls);
    // The same for the class registered under that XML name and namespace.
    std::shared_ptr<SoapHeader> take(std::string_view name, std::string_view ns);
    // Whether the outgoing list owns its headers. Queued headers are held by shared
    // reference either way, so a header never dies while it is queued.
    bool ownsSentHeaders() const { return ownsSentHeaders_; }
    void setOwnsSentHeaders(bool owns) { ownsSentHeaders_ = owns; }

    // For the proxy: the queued headers in order, emptying, and the incoming list.
    std::vector<SoapHeader*> outgoing() const;
    void clearOutgoing() { outgoing_.clear(); }
    void clearIncoming() { incoming_.clear(); }
    void receive(std::shared_ptr<SoapHeader> header) { incoming_.push_back(std::move(header)); }

private:
    std::vector<std::shared_ptr<SoapHeader>> outgoing_;
    std::vector<std::shared_ptr<SoapHeader>> incoming_;
    bool ownsSentHeaders_ = false;
};

}  // namespace soap
