// What the elements of a response envelope are: the Envelope (SOAP 1.1 or 1.2), Header (and
// blocks the client must understand), Body, a fault and its parts, and the return value
// among the response element's children.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "soap/interface_info.h"
#include "soap/interface_registry.h"
#include "soap/internal/stream_roles.h"

namespace soap {

class ResponseRoles final : public StreamDecoder::Roles {
public:
    ResponseRoles(const InterfaceRegistry& interfaces, const InterfaceInfo& interface,
                  const OperationInfo& operation);

    Role start(StreamDecoder::Walker& walker,
               const StreamDecoder::Walker::ElementStart& element) override;
    void end(Role role, const StreamDecoder::Walker::ElementEnd& element) override;
    [[noreturn]] void refuseDocumentType() override;

    // After the decoder finished: the return value (null when the response returns none).
    std::shared_ptr<Remotable> result(StreamDecoder& decoder) const;

private:
    enum : Role {
        Envelope = 1,
        Header,
        Body,
        Fault,
        Response,
        // A fault's parts, in the order of faultParts_.
        FaultCode,
        FaultString,
        FaultActor,
        Detail,
    };
    bool matchesReturnName(std::string_view local) const;

    const std::string returnNames_;
    const OperationInfo& operation_;
    bool seenHeader_ = false, seenBody_ = false;
    // The return value: the response element's only child; among several, the first of a
    // return name.
    bool firstMatches_ = false;
    std::uint32_t firstSlot_ = noSlot;
    std::uint32_t laterSlot_ = noSlot;
    std::uint32_t chosen_ = noSlot;
    std::string faultParts_[4];
    bool hasFaultPart_[4] = {};
};

}  // namespace soap
