/*
 * Feeds the contract's description into the soap registries: the interface first, then each
 * contract type with its namespace and property renames. The one-argument overload does this for
 * the program's own registries under a mutex and remembers the settings used; contractSettings()
 * reads them back under the same mutex.
 */
#include "dataquery/registrations.h"

#include <mutex>
#include <stdexcept>

#include "dataquery/contract_types.h"

namespace dataquery {

void registerDataQueryService(soap::InterfaceRegistry& interfaces, soap::TypeRegistry& types,
                              const ContractSettings& settings) {
    interfaces.registerInterface(DataQueryService::interfaceInfo, settings.serviceNamespace,
                                 "UTF-8");
    interfaces.registerDefaultSoapAction(DataQueryService::interfaceInfo, "");
    const std::string typeNs = settings.typeNamespace();
    const std::string arrayNs = settings.arrayNamespace();
    for (const ContractType& t : contractTypes()) {
        // The namespace follows t.space, while the registry call below follows isRecord(); the two
        // are chosen independently.
        const std::string& ns = t.space == TypeSpace::records ? typeNs : arrayNs;
        if (t.type->isRecord()) {
            types.registerClass(*t.type, ns, t.type->name, t.extName);
        } else {
            types.registerType(*t.type, ns, t.type->name, t.extName);
        }
        // A rename takes effect only once its type is registered.
        for (const PropertyRename& rename : t.renames) {
            types.registerPropertyName(*t.type, rename.property, rename.wireName);
        }
    }
}

namespace {
std::mutex registrationMutex;
std::optional<ContractSettings>& registeredSettings() {
    static std::optional<ContractSettings> settings;
    return settings;
}
}  // namespace

void registerDataQueryService(const ContractSettings& settings) {
    const std::lock_guard lock(registrationMutex);
    std::optional<ContractSettings>& registered = registeredSettings();
    if (registered) {
        if (*registered == settings) return;
        throw std::logic_error(
            "DataQueryService is registered already, with another service namespace or host");
    }
    registerDataQueryService(soap::interfaceRegistry(), soap::typeRegistry(), settings);
    // Stored last: if a registration throws, the optional stays empty and the next call runs the
    // registrations again.
    registered = settings;
}

const ContractSettings& contractSettings() {
    static const ContractSettings defaults;
    const std::lock_guard lock(registrationMutex);
    // The reference outlives the lock, which works because the stored settings are assigned once
    // and never replaced. One taken before registration keeps naming the defaults.
    return registeredSettings() ? *registeredSettings() : defaults;
}

}  // namespace dataquery
