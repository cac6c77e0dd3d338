// The start-up registrations of the contract: the interface and every record, array and
// element class with its namespace and XML name, made from the contract's description.
#pragma once

#include "dataquery/contract.h"
#include "soap/interface_registry.h"
#include "soap/type_registry.h"

namespace dataquery {

// Makes the registrations, in order, into the given registries.
void registerDataQueryService(soap::InterfaceRegistry& interfaces, soap::TypeRegistry& types,
                              const ContractSettings& settings);

// Registers the contract into the program's registries at start-up. A second call with
// the same settings does nothing; one with other settings raises std::logic_error, since
// the registrations of the first stay in force.
void registerDataQueryService(const ContractSettings& settings = {});
// The settings the program's registrations were made with.
const ContractSettings& contractSettings();

}  // namespace dataquery
