// Registry rules that hold for any registered type.
#include <gtest/gtest.h>

#include "soap/interface_registry.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace {

struct Thing : soap::Remotable {
    SOAP_REMOTABLE(Thing)
    std::string kind;
};
constexpr soap::PropertyInfo thingProperties[] = {soap::field<&Thing::kind>("kind")};
const soap::TypeInfo Thing::staticType =
    soap::recordType<Thing>("Thing", "things", nullptr, thingProperties);

struct Special : Thing {
    SOAP_REMOTABLE(Special)
};
const soap::TypeInfo Special::staticType =
    soap::recordType<Special>("Special", "things", &Thing::staticType);

TEST(TypeRegistry, RenameBeforeRegistrationIsLost) {
    soap::TypeRegistry types;
    types.registerPropertyName(Thing::staticType, "kind", "Kind");
    types.registerClass(Thing::staticType, "urn:t", "Thing");
    EXPECT_EQ(types.propertyWireName(Thing::staticType, "kind"), "kind");
    types.registerPropertyName(Thing::staticType, "kind", "Kind");
    EXPECT_EQ(types.propertyWireName(Special::staticType, "kind"), "Kind");
}

TEST(TypeRegistry, UnregisteredClassIsRegisteredOnTheFlyWithDefaults) {
    soap::TypeRegistry types;
    const soap::WireName wire = types.classToWire(Special::staticType);
    EXPECT_EQ(wire.uri, "urn:things");
    EXPECT_EQ(wire.name, "Special");
    EXPECT_EQ(types.classFromWire("urn:things", "Special").cls, &Special::staticType);
}

TEST(TypeRegistry, ExternalNameIsWrittenButNeverLookedUp) {
    soap::TypeRegistry types;
    types.registerClass(Special::staticType, "urn:t", "Special", "item");
    EXPECT_EQ(types.classToWire(Special::staticType).name, "item");
    EXPECT_EQ(types.classFromWire("urn:t", "item").cls, nullptr);
    EXPECT_EQ(types.classFromWire("urn:t", "Special").cls, &Special::staticType);
}

TEST(TypeRegistry, TypesDerive) {
    EXPECT_TRUE(Special::staticType.derivesFrom(Thing::staticType));
    EXPECT_TRUE(Thing::staticType.derivesFrom(Thing::staticType));
    EXPECT_FALSE(Thing::staticType.derivesFrom(Special::staticType));
}

const soap::InterfaceInfo plainInterface{"Plain", "plain_module", "{1}", {}};

TEST(InterfaceRegistry, ActionsAndNamespacesWithoutRegisteredDefaults) {
    soap::InterfaceRegistry interfaces;
    EXPECT_EQ(interfaces.soapActionOf(plainInterface, "op", 0), "");
    EXPECT_EQ(interfaces.optionsOf(plainInterface), 0U);
    interfaces.registerDefaultSoapAction(plainInterface, "ignored");  // not registered: nothing
    interfaces.registerInterface(plainInterface, "", "UTF-8");
    EXPECT_EQ(interfaces.namespaceOf("{1}"), "urn:plain_module-Plain");
    EXPECT_EQ(interfaces.soapActionOf(plainInterface, "op", 0), "urn:plain_module-Plain#op");
    interfaces.registerDefaultSoapAction(plainInterface, "urn:act/%operationName%/%operationName%");
    EXPECT_EQ(interfaces.soapActionOf(plainInterface, "op", 0), "urn:act/op/%operationName%");
}

}  // namespace
