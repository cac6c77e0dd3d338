// Registry rules that hold for any registered type.
#include <gtest/gtest.h>

#include <stdexcept>

#include "soap/errors.h"
#include "soap/interface_registry.h"
#include "soap/remotable.h"
#include "soap/type_registry.h"

namespace {

// Checks how TypeRegistry and InterfaceRegistry turn static descriptions into wire names and back.
// Thing and its subclass Special are the types registered, and each test builds its own registry,
// so nothing carries over. Order counts: a class must be registered before a property of it can be
// renamed, and after freeze() registrations throw while lookups still answer.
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
// Special lists no properties of its own; kind reaches it through the base pointer to
// Thing::staticType.
const soap::TypeInfo Special::staticType =
    soap::recordType<Special>("Special", "things", &Thing::staticType);

TEST(TypeRegistry, RenameBeforeRegistrationIsLost) {
    soap::TypeRegistry types;
    // Ignored without an error, as Thing is not registered yet; the same call after
    // registerClass() takes effect.
    types.registerPropertyName(Thing::staticType, "kind", "Kind");
    types.registerClass(Thing::staticType, "urn:t", "Thing");
    EXPECT_EQ(types.propertyWireName(Thing::staticType, "kind"), "kind");
    types.registerPropertyName(Thing::staticType, "kind", "Kind");
    // Special was never registered, yet the lookup finds the rename made on its base class.
    EXPECT_EQ(types.propertyWireName(Special::staticType, "kind"), "Kind");
}

TEST(TypeRegistry, UnregisteredTypeFailsLoudlyAndRegistersNothing) {
    soap::TypeRegistry types;
    EXPECT_THROW(types.classToWire(Special::staticType), soap::SoapError);
    EXPECT_THROW(types.wirePropertiesOf(Special::staticType), soap::SoapError);
    EXPECT_EQ(types.classFromWire("urn:things", "Special").cls, nullptr);
    // Unregistered, so still free to register with its defaults.
    types.registerClass(Special::staticType, "", "");
    // The empty arguments fall back on the type's own description: "urn:" with its module
    // "things", and its name.
    EXPECT_EQ(types.classToWire(Special::staticType).uri, "urn:things");
    EXPECT_EQ(types.classToWire(Special::staticType).name, "Special");
}

TEST(TypeRegistry, FrozenRegistryRefusesRegistrationsAndStillAnswers) {
    soap::TypeRegistry types;
    types.registerClass(Thing::staticType, "urn:t", "Thing");
    types.freeze();
    EXPECT_THROW(types.registerClass(Special::staticType, "urn:t", "Special"), std::logic_error);
    EXPECT_THROW(types.registerPropertyName(Thing::staticType, "kind", "Kind"), std::logic_error);
    EXPECT_EQ(types.classToWire(Thing::staticType).name, "Thing");
    // The refused registration left no trace behind.
    EXPECT_EQ(types.classFromWire("urn:t", "Special").cls, nullptr);
    const auto& properties = types.wirePropertiesOf(Thing::staticType);
    ASSERT_EQ(properties.size(), 1U);
    EXPECT_EQ(properties[0].wireName, "kind");
}

TEST(TypeRegistry, WirePropertiesFollowRenamesOfTheBaseClass) {
    soap::TypeRegistry types;
    types.registerClass(Thing::staticType, "urn:t", "Thing");
    types.registerClass(Special::staticType, "urn:t", "Special");
    // Made after both classes were registered and on the base only, but it must still show in
    // Special's list.
    types.registerPropertyName(Thing::staticType, "kind", "Kind");
    EXPECT_EQ(types.wirePropertiesOf(Special::staticType).at(0).wireName, "Kind");
}

TEST(TypeRegistry, ExternalNameIsWrittenButNeverLookedUp) {
    soap::TypeRegistry types;
    types.registerClass(Special::staticType, "urn:t", "Special", "item");
    // The external name "item" replaces "Special" on the way out only; reading goes by the
    // registered name.
    EXPECT_EQ(types.classToWire(Special::staticType).name, "item");
    EXPECT_EQ(types.classFromWire("urn:t", "item").cls, nullptr);
    EXPECT_EQ(types.classFromWire("urn:t", "Special").cls, &Special::staticType);
}

TEST(TypeRegistry, TypesDerive) {
    EXPECT_TRUE(Special::staticType.derivesFrom(Thing::staticType));
    // A type counts as derived from itself.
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
    // With no namespace given, one is built from the module and the interface name.
    EXPECT_EQ(interfaces.namespaceOf("{1}"), "urn:plain_module-Plain");
    EXPECT_EQ(interfaces.soapActionOf(plainInterface, "op", 0), "urn:plain_module-Plain#op");
    interfaces.registerDefaultSoapAction(plainInterface, "urn:act/%operationName%/%operationName%");
    // Only the first placeholder is replaced; the second stays as written.
    EXPECT_EQ(interfaces.soapActionOf(plainInterface, "op", 0), "urn:act/op/%operationName%");
}

}  // namespace
