// The interface registry: namespace, SOAP action and options of each service interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "soap/interface_info.h"
#include "soap/startup_table.h"

namespace soap {

// Interface options, by the peer's bit numbers. ioDefault, ioReserved6/7 and
// ioHasAllSoapActions are read by nothing: none changes a message this client sends (the
// SOAPAction comes from the interface's own action or its default), and they stay only to
// keep the numbering whole.
enum InterfaceOption : unsigned {
    ioDefault = 1U << 0,
    ioDocument = 1U << 1,
    ioLiteral = 1U << 2,
    ioHasDefaultSoapAction = 1U << 3,
    ioHasReturnNames = 1U << 4,
    ioHasNamespace = 1U << 5,
    ioReserved6 = 1U << 6,
    ioReserved7 = 1U << 7,
    ioHasAllSoapActions = 1U << 8,
    ioSoap12 = 1U << 9,
};

struct InterfaceEntry {
    std::string name;
    std::string moduleName;
    std::string id;
    const InterfaceInfo* type = nullptr;
    std::string namespaceUri;
    std::string wsdlEncoding;
    std::string documentation;
    std::string extName;
    std::string soapAction;
    std::string returnNames;
    unsigned options = 0;
};

// Built at start-up, then frozen: from then on only read, without locks.
class InterfaceRegistry : public StartupTable {
public:
    InterfaceRegistry() = default;

    // Registrations; each raises std::logic_error once the registry is frozen.
    void registerInterface(const InterfaceInfo& type, std::string_view namespaceUri,
                           std::string_view wsdlEncoding, std::string_view doc = {},
                           std::string_view extName = {});
    void registerDefaultSoapAction(const InterfaceInfo& type, std::string_view defaultAction);

    bool isRegistered(const InterfaceInfo& type) const;
    std::string namespaceOf(std::string_view interfaceId) const;
    std::string soapActionOf(const InterfaceInfo& type, std::string_view operationName,
                             std::size_t operationIndex) const;
    unsigned optionsOf(const InterfaceInfo& type) const;
    std::string operationWireName(const InterfaceInfo& type, std::string_view operation) const;
    std::string parameterWireName(const InterfaceInfo& type, std::string_view operation,
                                  std::string_view parameter) const;
    std::string returnNames(const InterfaceInfo& type) const;

private:
    const InterfaceEntry* find(const InterfaceInfo& type) const;

    std::vector<InterfaceEntry> entries_;
};

// The program's registry.
InterfaceRegistry& interfaceRegistry();

// Ends the program's start-up: freezes both of its registries.
void freezeRegistries();

}  // namespace soap
