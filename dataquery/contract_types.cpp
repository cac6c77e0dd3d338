/*
 * Holds the table that pairs each type description of the contract with its namespace, its written
 * name and its renamed properties. Rows store only addresses of descriptions defined elsewhere, so
 * the table is a compile-time constant, and contractTypes() hands out a view of it without
 * copying.
 */
#include "dataquery/contract_types.h"

#include "dataquery/records.h"

namespace dataquery {

namespace {

// "type" is a reserved word in the records' own language; the property is `type_`.
constexpr PropertyRename typeRename[] = {{"type_", "type"}};

constexpr TypeSpace records = TypeSpace::records;
// Named apart from the namespace `arrays`, which the rows below use for the array descriptions.
constexpr TypeSpace arraySpace = TypeSpace::arrays;

// Element classes travel under the XML name "item".
constexpr ContractType types[] = {
    {&DataQueryBFilterValue::staticType, records, "", typeRename},
    {&arrays::ArrayOf_tns1_DataQueryBFilterValue, arraySpace, ""},
    {&DataQueryBrowserFilters::staticType, records, ""},
    {&DataQueryColumnFilter::staticType, records, ""},
    {&DataQueryTableParams::staticType, records, ""},
    {&DataQueryParameterValue::staticType, records, ""},
    {&DataQueryVariableValue::staticType, records, ""},
    {&arrays::ArrayOf_tns1_DataQueryColumnFilter, arraySpace, ""},
    {&arrays::ArrayOf_tns1_DataQueryParameterValue, arraySpace, ""},
    {&arrays::ArrayOf_tns1_DataQueryTableParams, arraySpace, ""},
    {&arrays::ArrayOf_tns1_DataQueryVariableValue, arraySpace, ""},
    {&DataQueryParams::staticType, records, ""},
    {&DataQueryRowProperty::staticType, records, ""},
    {&arrays::ArrayOf_tns1_DataQueryRowProperty, arraySpace, ""},
    {&DataQueryResultRow::staticType, records, ""},
    {&arrays::ArrayOf_tns1_DataQueryResultRow, arraySpace, ""},
    {&DataQueryResult::staticType, records, ""},
    {&DataQueryCountResult::staticType, records, ""},
    {&DataQueryBrowserFilter::staticType, records, "", typeRename},
    {&arrays::ArrayOf_tns1_DataQueryBrowserFilter, arraySpace, ""},
    {&DataQueryBrowserInfo::staticType, records, ""},
    {&item::staticType, arraySpace, ""},
    {&item2::staticType, arraySpace, "item"},
    {&item3::staticType, arraySpace, "item"},
    {&item4::staticType, arraySpace, "item"},
    {&item5::staticType, arraySpace, "item"},
    {&item6::staticType, arraySpace, "item"},
    {&item7::staticType, arraySpace, "item"},
    {&item8::staticType, arraySpace, "item"},
};

}  // namespace

// The view covers static storage and stays valid for the whole run. Row order is registration
// order, so moving a row changes it. item leaves the written name empty because its own name
// already is "item"; item2 to item8 need it spelled out.
std::span<const ContractType> contractTypes() {
    return types;
}

}  // namespace dataquery
