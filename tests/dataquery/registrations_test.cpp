// Names and namespaces the start-up registrations give the contract.
#include <gtest/gtest.h>

#include "dataquery/registrations.h"

namespace {

using namespace dataquery;

// Checks what registerDataQueryService puts into a pair of registries. The interface registry
// answers for SOAP actions, options and the service namespace; the type registry translates
// between C++ types and wire names in both directions. Tests that need registries build their own,
// so the one that registers a second time cannot disturb the others. The last test checks just the
// names and addresses that ContractSettings derives.
const std::string typeNs = "urn:dataquery.webtier.brelvo.com";
const std::string arrayNs = "http://localhost:9080/BrelvoWebTier/services/DataQueryService";

// A fresh pair of registries with the contract's registrations.
struct Registries {
    soap::InterfaceRegistry interfaces;
    soap::TypeRegistry types;
    // Uses the default settings, so typeNs and arrayNs above have to agree with those defaults.
    Registries() { registerDataQueryService(interfaces, types, ContractSettings{}); }
};

TEST(ContractRegistrations, EveryOperationHasTheEmptySoapAction) {
    Registries r;
    const auto& info = DataQueryService::interfaceInfo;
    ASSERT_EQ(info.operations.size(), 9U);
    for (std::size_t i = 0; i < info.operations.size(); ++i) {
        EXPECT_EQ(r.interfaces.soapActionOf(info, info.operations[i].name, i), "");
    }
    // The whole option set is compared, so an additional flag fails here as well as a lost one.
    EXPECT_EQ(r.interfaces.optionsOf(info), soap::ioHasDefaultSoapAction | soap::ioHasNamespace);
    EXPECT_EQ(r.interfaces.namespaceOf(info.id), "http://dataquery.webtier.brelvo.com");
    // An id nobody registered gives an empty namespace instead of an error.
    EXPECT_EQ(r.interfaces.namespaceOf("{00000000-0000-0000-0000-000000000000}"), "");
    EXPECT_EQ(r.interfaces.returnNames(info), "Result;Return");
}

struct WireCase {
    const soap::TypeInfo* type;
    std::string uri;
    std::string name;
};

TEST(ContractRegistrations, WireNamesOfTypes) {
    Registries r;
    // item, item5 and item8 all go out as item in the array namespace, so a wire name does not
    // tell which C++ class was written. The built-in types belong to the XML Schema namespace,
    // where integerType becomes int.
    const std::vector<WireCase> cases = {
        {&DataQueryResult::staticType, typeNs, "DataQueryResult"},
        {&DataQueryParams::staticType, typeNs, "DataQueryParams"},
        {&item::staticType, arrayNs, "item"},
        {&item5::staticType, arrayNs, "item"},
        {&item8::staticType, arrayNs, "item"},
        {&arrays::ArrayOf_tns1_DataQueryResultRow, arrayNs, "ArrayOf_tns1_DataQueryResultRow"},
        {&soap::builtin::integerType, "http://www.w3.org/2001/XMLSchema", "int"},
        {&soap::builtin::booleanType, "http://www.w3.org/2001/XMLSchema", "boolean"},
        {&soap::builtin::stringType, "http://www.w3.org/2001/XMLSchema", "string"},
    };
    for (const WireCase& c : cases) {
        const soap::WireName wire = r.types.wireNameOf(*c.type);
        EXPECT_EQ(wire.uri, c.uri) << c.type->name;
        EXPECT_EQ(wire.name, c.name) << c.type->name;
        EXPECT_FALSE(wire.isScalar);
    }
}

TEST(ContractRegistrations, ClassFromWireComparesExactlyAndByRegisteredName) {
    Registries r;
    EXPECT_EQ(r.types.classFromWire(arrayNs, "item").cls, &item::staticType);
    // Reading looks up the registered name, not the written one: item5 is found as item5 although
    // it goes out as item.
    EXPECT_EQ(r.types.classFromWire(arrayNs, "item5").cls, &item5::staticType);
    EXPECT_EQ(r.types.classFromWire(typeNs, "DataQueryResult").cls, &DataQueryResult::staticType);
    // A difference in case or in namespace is a miss, reported as a null cls.
    EXPECT_EQ(r.types.classFromWire(typeNs, "dataqueryresult").cls, nullptr);
    EXPECT_EQ(r.types.classFromWire(arrayNs, "DataQueryResult").cls, nullptr);
}

TEST(ContractRegistrations, PropertyRenamesFollowTheClassChain) {
    Registries r;
    EXPECT_EQ(r.types.propertyWireName(item8::staticType, "type_"), "type");
    EXPECT_EQ(r.types.propertyWireName(item::staticType, "type_"), "type");
    EXPECT_EQ(r.types.propertyWireName(DataQueryBFilterValue::staticType, "value"), "value");
    // A rename holds for the class it was registered on and those that inherit it.
    // DataQueryColumnFilter has none, so type_ comes back unchanged.
    EXPECT_EQ(r.types.propertyWireName(DataQueryColumnFilter::staticType, "type_"), "type_");
}

TEST(ContractRegistrations, FirstRegistrationStaysInForce) {
    Registries r;
    // A second registration under another namespace is ignored without an error; the lookup still
    // gives the first one.
    r.types.registerClass(DataQueryParams::staticType, "urn:other", "DataQueryParams");
    EXPECT_EQ(r.types.classToWire(DataQueryParams::staticType).uri, typeNs);
    r.interfaces.registerInterface(DataQueryService::interfaceInfo, "urn:other", "UTF-8");
    EXPECT_EQ(r.interfaces.namespaceOf(DataQueryService::interfaceInfo.id),
              "http://dataquery.webtier.brelvo.com");
}

TEST(ContractRegistrations, SettingsDeriveTheNamespaces) {
    ContractSettings settings{"http://example.test/svc", "query-host"};
    // The scheme gives way to urn: and the rest of the service namespace stays. The host feeds the
    // endpoint address, and the WSDL address is that endpoint with a query added.
    EXPECT_EQ(settings.typeNamespace(), "urn:example.test/svc");
    EXPECT_EQ(settings.defaultEndpointUrl(),
              "http://query-host:9080/BrelvoWebTier/services/DataQueryService");
    EXPECT_EQ(settings.defaultWsdlUrl(), settings.defaultEndpointUrl() + "?wsdl");
}

}  // namespace
