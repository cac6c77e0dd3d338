#include "dataquery/registrations.h"

#include <mutex>

namespace dataquery {

void registerDataQueryService(soap::InterfaceRegistry& interfaces, soap::TypeRegistry& types,
                              const ContractSettings& settings) {
    const std::string typeNs = settings.typeNamespace();
    const std::string arrayNs = settings.arrayNamespace();
    const auto record = [&](const soap::TypeInfo& cls) {
        types.registerClass(cls, typeNs, cls.name);
    };
    const auto array = [&](const soap::TypeInfo& type) {
        types.registerType(type, arrayNs, type.name);
    };
    const auto element = [&](const soap::TypeInfo& cls, std::string_view extName) {
        types.registerClass(cls, arrayNs, cls.name, extName);
    };

    interfaces.registerInterface(DataQueryService::interfaceInfo, settings.serviceNamespace,
                                 "UTF-8");
    interfaces.registerDefaultSoapAction(DataQueryService::interfaceInfo, "");
    record(DataQueryBFilterValue::staticType);
    types.registerPropertyName(DataQueryBFilterValue::staticType, "type_", "type");
    array(arrays::ArrayOf_tns1_DataQueryBFilterValue);
    record(DataQueryBrowserFilters::staticType);
    record(DataQueryColumnFilter::staticType);
    record(DataQueryTableParams::staticType);
    record(DataQueryParameterValue::staticType);
    record(DataQueryVariableValue::staticType);
    array(arrays::ArrayOf_tns1_DataQueryColumnFilter);
    array(arrays::ArrayOf_tns1_DataQueryParameterValue);
    array(arrays::ArrayOf_tns1_DataQueryTableParams);
    array(arrays::ArrayOf_tns1_DataQueryVariableValue);
    record(DataQueryParams::staticType);
    record(DataQueryRowProperty::staticType);
    array(arrays::ArrayOf_tns1_DataQueryRowProperty);
    record(DataQueryResultRow::staticType);
    array(arrays::ArrayOf_tns1_DataQueryResultRow);
    record(DataQueryResult::staticType);
    record(DataQueryCountResult::staticType);
    record(DataQueryBrowserFilter::staticType);
    types.registerPropertyName(DataQueryBrowserFilter::staticType, "type_", "type");
    array(arrays::ArrayOf_tns1_DataQueryBrowserFilter);
    record(DataQueryBrowserInfo::staticType);
    element(item::staticType, "");
    element(item2::staticType, "item");
    element(item3::staticType, "item");
    element(item4::staticType, "item");
    element(item5::staticType, "item");
    element(item6::staticType, "item");
    element(item7::staticType, "item");
    element(item8::staticType, "item");
}

namespace {
ContractSettings& storedSettings() {
    static ContractSettings settings;
    return settings;
}
}  // namespace

void registerDataQueryService(const ContractSettings& settings) {
    static std::once_flag once;
    std::call_once(once, [&] {
        storedSettings() = settings;
        registerDataQueryService(soap::interfaceRegistry(), soap::typeRegistry(), settings);
    });
}

const ContractSettings& contractSettings() {
    return storedSettings();
}

}  // namespace dataquery
