// What the elements of a request envelope are: the SOAP 1.1 Envelope, its first Header and
// first Body, the Header's blocks of registered classes, the Body's first element (the
// operation) and that element's children named for its parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "soap/interface_info.h"
#include "soap/interface_registry.h"
#include "soap/internal/stream_roles.h"

namespace soap {

class RequestRoles final : public StreamDecoder::Roles {
public:
    RequestRoles(const InterfaceRegistry& interfaces, const InterfaceInfo& interface,
                 std::size_t maxDepth);

    Role start(StreamDecoder::Walker& walker,
               const StreamDecoder::Walker::ElementStart& element) override;
    void end(Role role, const StreamDecoder::Walker::ElementEnd& element) override;
    [[noreturn]] void refuseDocumentType() override;
    std::size_t maxDepth() const override { return maxDepth_; }
    [[noreturn]] void refuseDepth() override;
    bool readsPastPropertyProblems() const override { return true; }

    struct Block {
        const TypeInfo* type;
        std::uint32_t slot;
    };
    struct Parameter {
        std::string wireName;
        std::uint32_t slot = noSlot;  // none until an element of its name came
        std::string reference;
    };
    const std::string& operationName() const { return operationName_; }
    const std::string& operationNamespace() const { return operationNamespace_; }
    const OperationInfo* operation() const { return operation_; }
    const std::vector<Parameter>& parameters() const { return parameters_; }
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    enum : Role { Envelope = 1, Header, Body, Operation };
    void findOperation(std::string_view local);

    const InterfaceRegistry& interfaces_;
    const InterfaceInfo& interface_;
    const std::size_t maxDepth_;
    bool seenHeader_ = false, seenBody_ = false, seenOperation_ = false;
    std::string operationName_, operationNamespace_;
    const OperationInfo* operation_ = nullptr;
    std::vector<Parameter> parameters_;
    std::vector<Block> blocks_;
};

}  // namespace soap
