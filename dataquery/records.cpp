/*
 * Describes the record classes at run time, so that generic code can read and fill them by
 * property name. Each record has a constexpr table binding property names to members; the macros
 * further down turn the tables into the classes' staticType objects, then describe the element
 * classes derived from the records, and last the arrays of those elements. The tables refer to
 * array descriptions by address only, which is why they can stand before the definitions. A new
 * property needs its member in the header and its entry here, at the same alphabetical place.
 */
#include "dataquery/records.h"

namespace dataquery {

using soap::field;
using soap::nillableField;
using soap::PropertyInfo;
using soap::recordType;

namespace {
constexpr std::string_view module = "dataquery_service";

// The property is registered as "type_", underscore included; the contract type table maps it to
// "type" for the XML.
constexpr PropertyInfo bFilterValueProperties[] = {
    field<&DataQueryBFilterValue::id>("id"),
    field<&DataQueryBFilterValue::type_>("type_"),
    field<&DataQueryBFilterValue::value>("value"),
};
// Unlike type_ above, operator_ is registered directly under its wire name "operator", so it needs
// no rename entry.
constexpr PropertyInfo columnFilterProperties[] = {
    field<&DataQueryColumnFilter::columnName>("columnName"),
    field<&DataQueryColumnFilter::operator_>("operator"),
    field<&DataQueryColumnFilter::tableAlias>("tableAlias"),
    field<&DataQueryColumnFilter::value>("value"),
};
// The enabled and disabled columns are one string each, not arrays, so their entries name no array
// type.
constexpr PropertyInfo tableParamsProperties[] = {
    field<&DataQueryTableParams::disableAllColumns>("disableAllColumns"),
    field<&DataQueryTableParams::disabledColumns>("disabledColumns"),
    field<&DataQueryTableParams::enabledColumns>("enabledColumns"),
    field<&DataQueryTableParams::orderDescending>("orderDescending"),
    field<&DataQueryTableParams::orderName>("orderName"),
    field<&DataQueryTableParams::tableAlias>("tableAlias"),
};
// The value is text whatever parameterType says, so a number has to be put into parameterValue as
// a string.
constexpr PropertyInfo parameterValueProperties[] = {
    field<&DataQueryParameterValue::parameterName>("parameterName"),
    field<&DataQueryParameterValue::parameterType>("parameterType"),
    field<&DataQueryParameterValue::parameterValue>("parameterValue"),
};
// Same shape as the parameter values, but a table can't be shared: each entry is built from a
// pointer to a member of its own class.
constexpr PropertyInfo variableValueProperties[] = {
    field<&DataQueryVariableValue::variableName>("variableName"),
    field<&DataQueryVariableValue::variableType>("variableType"),
    field<&DataQueryVariableValue::variableValue>("variableValue"),
};
// An array member passes its array description as well, here the one whose items are `item`.
constexpr PropertyInfo browserFiltersProperties[] = {
    field<&DataQueryBrowserFilters::browserName>("browserName"),
    field<&DataQueryBrowserFilters::filters>("filters",
                                             &arrays::ArrayOf_tns1_DataQueryBFilterValue),
};
// The array members name their array description; browserFilters and mainTableParams, single
// nested records held by shared_ptr, don't. The entries follow the member order in the header, so
// a property added between firm and forceNoHint belongs between them in both places.
constexpr PropertyInfo paramsProperties[] = {
    field<&DataQueryParams::browserFilters>("browserFilters"),
    field<&DataQueryParams::columnFilters>("columnFilters",
                                           &arrays::ArrayOf_tns1_DataQueryColumnFilter),
    field<&DataQueryParams::customization>("customization"),
    field<&DataQueryParams::disableAllLinks>("disableAllLinks"),
    field<&DataQueryParams::disableAllTerms>("disableAllTerms"),
    field<&DataQueryParams::disabledTableLinks>("disabledTableLinks"),
    field<&DataQueryParams::disabledTerms>("disabledTerms"),
    field<&DataQueryParams::enabledTableLinks>("enabledTableLinks"),
    field<&DataQueryParams::enabledTerms>("enabledTerms"),
    field<&DataQueryParams::firm>("firm"),
    field<&DataQueryParams::forceNoHint>("forceNoHint"),
    field<&DataQueryParams::forceSubqueryRownum>("forceSubqueryRownum"),
    field<&DataQueryParams::forceWhereRownum>("forceWhereRownum"),
    field<&DataQueryParams::globalOrderName>("globalOrderName"),
    field<&DataQueryParams::mainTableParams>("mainTableParams"),
    field<&DataQueryParams::maxRowCount>("maxRowCount"),
    field<&DataQueryParams::negateAllTerms>("negateAllTerms"),
    field<&DataQueryParams::negatedTerms>("negatedTerms"),
    field<&DataQueryParams::noJoins>("noJoins"),
    field<&DataQueryParams::noOrder>("noOrder"),
    field<&DataQueryParams::noSqlRowlimit>("noSqlRowlimit"),
    field<&DataQueryParams::onlyKeys>("onlyKeys"),
    field<&DataQueryParams::parameterValues>("parameterValues",
                                             &arrays::ArrayOf_tns1_DataQueryParameterValue),
    field<&DataQueryParams::period>("period"),
    field<&DataQueryParams::setValue>("setValue"),
    field<&DataQueryParams::tableLinksParams>("tableLinksParams",
                                              &arrays::ArrayOf_tns1_DataQueryTableParams),
    field<&DataQueryParams::userOrder>("userOrder"),
    field<&DataQueryParams::variableValues>("variableValues",
                                            &arrays::ArrayOf_tns1_DataQueryVariableValue),
};
// columnValue is bound to two members, the text and its nil flag. columnValueNil has no entry of
// its own, so it is reachable only through columnValue; code that sets a text must keep the flag
// in step.
constexpr PropertyInfo rowPropertyProperties[] = {
    field<&DataQueryRowProperty::columnAlias>("columnAlias"),
    field<&DataQueryRowProperty::columnType>("columnType"),
    nillableField<&DataQueryRowProperty::columnValue, &DataQueryRowProperty::columnValueNil>(
        "columnValue"),
};
// Rows nest two levels deep: a result's rows are item7 records, and the columns of each are item6
// records.
constexpr PropertyInfo resultRowProperties[] = {
    field<&DataQueryResultRow::columns>("columns", &arrays::ArrayOf_tns1_DataQueryRowProperty),
    field<&DataQueryResultRow::primaryKey>("primaryKey"),
};
// errorMessage and successful recur in all three result records, but the classes share no result
// base, so each table lists them again.
constexpr PropertyInfo resultProperties[] = {
    field<&DataQueryResult::errorMessage>("errorMessage"),
    field<&DataQueryResult::rows>("rows", &arrays::ArrayOf_tns1_DataQueryResultRow),
    field<&DataQueryResult::successful>("successful"),
};
constexpr PropertyInfo countResultProperties[] = {
    field<&DataQueryCountResult::errorMessage>("errorMessage"),
    field<&DataQueryCountResult::rowCount>("rowCount"),
    field<&DataQueryCountResult::successful>("successful"),
};
constexpr PropertyInfo browserFilterProperties[] = {
    field<&DataQueryBrowserFilter::caption>("caption"),
    field<&DataQueryBrowserFilter::id>("id"),
    field<&DataQueryBrowserFilter::list>("list"),
    field<&DataQueryBrowserFilter::range>("range"),
    field<&DataQueryBrowserFilter::type_>("type_"),
};
constexpr PropertyInfo browserInfoProperties[] = {
    field<&DataQueryBrowserInfo::errorMessage>("errorMessage"),
    field<&DataQueryBrowserInfo::filters>("filters", &arrays::ArrayOf_tns1_DataQueryBrowserFilter),
    field<&DataQueryBrowserInfo::queryName>("queryName"),
    field<&DataQueryBrowserInfo::successful>("successful"),
};
}  // namespace

// #Class makes the registered name from the class name itself, so renaming a class also renames
// its description. The null argument is the base: these records have no described parent.
#define DQ_RECORD(Class, props) \
    const soap::TypeInfo Class::staticType = recordType<Class>(#Class, module, nullptr, props)
// Passes the base's description and no property table, because an element class adds no members to
// the record it derives from.
#define DQ_ELEMENT(Class, Base) \
    const soap::TypeInfo Class::staticType = recordType<Class>(#Class, module, &Base::staticType)

DQ_RECORD(DataQueryBFilterValue, bFilterValueProperties);
DQ_RECORD(DataQueryColumnFilter, columnFilterProperties);
DQ_RECORD(DataQueryTableParams, tableParamsProperties);
DQ_RECORD(DataQueryParameterValue, parameterValueProperties);
DQ_RECORD(DataQueryVariableValue, variableValueProperties);
DQ_RECORD(DataQueryBrowserFilters, browserFiltersProperties);
DQ_RECORD(DataQueryParams, paramsProperties);
DQ_RECORD(DataQueryRowProperty, rowPropertyProperties);
DQ_RECORD(DataQueryResultRow, resultRowProperties);
DQ_RECORD(DataQueryResult, resultProperties);
DQ_RECORD(DataQueryCountResult, countResultProperties);
DQ_RECORD(DataQueryBrowserFilter, browserFilterProperties);
DQ_RECORD(DataQueryBrowserInfo, browserInfoProperties);

// The pairs must match the base classes in the header. The numbering doesn't follow the record
// list above: item3 is the parameter value and item4 the table params.
DQ_ELEMENT(item, DataQueryBFilterValue);
DQ_ELEMENT(item2, DataQueryColumnFilter);
DQ_ELEMENT(item3, DataQueryParameterValue);
DQ_ELEMENT(item4, DataQueryTableParams);
DQ_ELEMENT(item5, DataQueryVariableValue);
DQ_ELEMENT(item6, DataQueryRowProperty);
DQ_ELEMENT(item7, DataQueryResultRow);
DQ_ELEMENT(item8, DataQueryBrowserFilter);

namespace arrays {
using soap::arrayType;
// Name serves as both the variable and the registered text. Inside this namespace it means the
// description, while the same name one level up is the Array<...> alias.
#define DQ_ARRAY(Name, Element) \
    const soap::TypeInfo Name = arrayType(#Name, module, Element::staticType)
// These stay after the element descriptions they use: within one source file, objects initialized
// at run time are set up in order of definition. The extern declarations in the header give these
// constants external linkage; without them a namespace-scope const would be private to this file.
DQ_ARRAY(ArrayOf_tns1_DataQueryBFilterValue, item);
DQ_ARRAY(ArrayOf_tns1_DataQueryColumnFilter, item2);
DQ_ARRAY(ArrayOf_tns1_DataQueryParameterValue, item3);
DQ_ARRAY(ArrayOf_tns1_DataQueryTableParams, item4);
DQ_ARRAY(ArrayOf_tns1_DataQueryVariableValue, item5);
DQ_ARRAY(ArrayOf_tns1_DataQueryRowProperty, item6);
DQ_ARRAY(ArrayOf_tns1_DataQueryResultRow, item7);
DQ_ARRAY(ArrayOf_tns1_DataQueryBrowserFilter, item8);
}  // namespace arrays

}  // namespace dataquery
