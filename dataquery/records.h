// The records that the client exchanges with DataQueryService: the request record
// DataQueryParams with what it nests, the three result records with theirs, the
// element classes that array items are built as, and the array types.
// Properties are declared in alphabetical order, which is their order on the wire.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "soap/remotable.h"

namespace dataquery {

using soap::Array;

// ---- Request side ----

class DataQueryBFilterValue : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryBFilterValue)
    std::int32_t id = 0;
    std::string type_;  // "type" on the wire
    std::string value;
};

class DataQueryColumnFilter : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryColumnFilter)
    std::string columnName;
    std::int32_t operator_ = 0;  // "operator" on the wire
    std::string tableAlias;
    std::string value;
};

class DataQueryTableParams : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryTableParams)
    bool disableAllColumns = false;
    std::string disabledColumns;
    std::string enabledColumns;
    bool orderDescending = false;
    std::string orderName;
    std::string tableAlias;
};

class DataQueryParameterValue : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryParameterValue)
    std::string parameterName;
    std::string parameterType;
    std::string parameterValue;
};

class DataQueryVariableValue : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryVariableValue)
    std::string variableName;
    std::string variableType;
    std::string variableValue;
};

// Element classes: array items travel as these, under the XML name "item".
class item : public DataQueryBFilterValue {
    SOAP_REMOTABLE(item)
};
class item2 : public DataQueryColumnFilter {
    SOAP_REMOTABLE(item2)
};
class item3 : public DataQueryParameterValue {
    SOAP_REMOTABLE(item3)
};
class item4 : public DataQueryTableParams {
    SOAP_REMOTABLE(item4)
};
class item5 : public DataQueryVariableValue {
    SOAP_REMOTABLE(item5)
};

using ArrayOf_tns1_DataQueryBFilterValue = Array<item>;
using ArrayOf_tns1_DataQueryColumnFilter = Array<item2>;
using ArrayOf_tns1_DataQueryParameterValue = Array<item3>;
using ArrayOf_tns1_DataQueryTableParams = Array<item4>;
using ArrayOf_tns1_DataQueryVariableValue = Array<item5>;

class DataQueryBrowserFilters : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryBrowserFilters)
    std::string browserName;
    ArrayOf_tns1_DataQueryBFilterValue filters;
};

class DataQueryParams : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryParams)
    std::shared_ptr<DataQueryBrowserFilters> browserFilters;
    ArrayOf_tns1_DataQueryColumnFilter columnFilters;
    std::string customization;
    bool disableAllLinks = false;
    bool disableAllTerms = false;
    std::string disabledTableLinks;
    std::string disabledTerms;
    std::string enabledTableLinks;
    std::string enabledTerms;
    std::int32_t firm = 0;
    bool forceNoHint = false;
    bool forceSubqueryRownum = false;
    bool forceWhereRownum = false;
    std::string globalOrderName;
    std::shared_ptr<DataQueryTableParams> mainTableParams;
    std::int32_t maxRowCount = 0;
    bool negateAllTerms = false;
    std::string negatedTerms;
    bool noJoins = false;
    bool noOrder = false;
    bool noSqlRowlimit = false;
    bool onlyKeys = false;
    ArrayOf_tns1_DataQueryParameterValue parameterValues;
    std::int32_t period = 0;
    std::string setValue;
    ArrayOf_tns1_DataQueryTableParams tableLinksParams;
    std::string userOrder;
    ArrayOf_tns1_DataQueryVariableValue variableValues;
};

// ---- Result side ----

class DataQueryRowProperty : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryRowProperty)
    std::string columnAlias;
    std::string columnType;
    std::string columnValue;
    // The value came (or goes) as a nil element: columnValue is then empty, and a nil is
    // no empty text. Not a property of its own on the wire.
    bool columnValueNil = false;
};

class item6 : public DataQueryRowProperty {
    SOAP_REMOTABLE(item6)
};
using ArrayOf_tns1_DataQueryRowProperty = Array<item6>;

class DataQueryResultRow : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryResultRow)
    ArrayOf_tns1_DataQueryRowProperty columns;
    std::int32_t primaryKey = 0;
};

class item7 : public DataQueryResultRow {
    SOAP_REMOTABLE(item7)
};
using ArrayOf_tns1_DataQueryResultRow = Array<item7>;

class DataQueryResult : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryResult)
    std::string errorMessage;
    ArrayOf_tns1_DataQueryResultRow rows;
    bool successful = false;
};

class DataQueryCountResult : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryCountResult)
    std::string errorMessage;
    std::int32_t rowCount = 0;
    bool successful = false;
};

class DataQueryBrowserFilter : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryBrowserFilter)
    std::string caption;
    std::int32_t id = 0;
    std::string list;
    bool range = false;
    std::string type_;  // "type" on the wire
};

class item8 : public DataQueryBrowserFilter {
    SOAP_REMOTABLE(item8)
};
using ArrayOf_tns1_DataQueryBrowserFilter = Array<item8>;

class DataQueryBrowserInfo : public soap::Remotable {
    SOAP_REMOTABLE(DataQueryBrowserInfo)
    std::string errorMessage;
    ArrayOf_tns1_DataQueryBrowserFilter filters;
    std::string queryName;
    bool successful = false;
};

// The array types' descriptions (their items are the element classes).
namespace arrays {
extern const soap::TypeInfo ArrayOf_tns1_DataQueryBFilterValue;
extern const soap::TypeInfo ArrayOf_tns1_DataQueryColumnFilter;
extern const soap::TypeInfo ArrayOf_tns1_DataQueryParameterValue;
extern const soap::TypeInfo ArrayOf_tns1_DataQueryTableParams;
extern const soap::TypeInfo ArrayOf_tns1_DataQueryVariableValue;
extern const soap::TypeInfo ArrayOf_tns1_DataQueryRowProperty;
extern const soap::TypeInfo ArrayOf_tns1_DataQueryResultRow;
extern const soap::TypeInfo ArrayOf_tns1_DataQueryBrowserFilter;
}  // namespace arrays

}  // namespace dataquery
