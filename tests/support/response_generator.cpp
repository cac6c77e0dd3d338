/*
 * Writes the envelope front to back into one string, giving out ids before the elements that carry
 * them. The result record comes first with references to its rows and its success flag; the flag
 * follows, then each row with its key and its columns. The references resolve only if the id
 * arithmetic matches the order in which the elements are written.
 */
#include "support/response_generator.h"

namespace testsupport {

namespace {
// The leading space lets this follow the closing quote of an id directly.
const char* const multiRefAttributes =
    R"( soapenc:root="0" soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/")";
}  // namespace

std::string generateFirstResponse(int rows, int columns) {
    std::string out =
        R"(<?xml version="1.0" encoding="utf-8"?><soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
        R"(xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/" xmlns:ns2="urn:dataquery.webtier.brelvo.com">)"
        R"(<soapenv:Body><ns1:firstResponse soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" )"
        R"(xmlns:ns1="http://dataquery.webtier.brelvo.com"><firstReturn href="#id0"/></ns1:firstResponse>)";
    // A size estimate that spares repeated regrowth of a large string; a longer text still fits.
    // The casts come before the product so that it is not computed in int. Neither count may be
    // negative.
    out.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 420 + 4096);
    int nextId = 1;
    const int successfulId = nextId++;
    out += R"(<multiRef id="id0")";
    out += multiRefAttributes;
    out +=
        R"( xsi:type="ns2:DataQueryResult"><errorMessage xsi:type="soapenc:string" xsi:nil="true"/>)";
    out += R"(<rows soapenc:arrayType="ns2:DataQueryResultRow[)" + std::to_string(rows) +
           R"(]" xsi:type="soapenc:Array">)";
    // Rows take one consecutive block of ids, reserved here, though their elements are written
    // later. For 2 rows of 3 columns: result 0, flag 1, rows 2 and 3, then key 4 with columns 5 to
    // 7, and key 8 with columns 9 to 11.
    const int firstRowId = nextId;
    for (int r = 0; r < rows; ++r)
        out += R"(<rows href="#id)" + std::to_string(firstRowId + r) + "\"/>";
    nextId += rows;
    out += R"(</rows><successful href="#id)" + std::to_string(successfulId) + "\"/></multiRef>";
    out += R"(<multiRef id="id)" + std::to_string(successfulId) + "\"" + multiRefAttributes +
           R"( xsi:type="xsd:boolean">true</multiRef>)";
    for (int r = 0; r < rows; ++r) {
        // The key's id comes just before the block for the row's columns; this order fixes the
        // numbers in the references below.
        const int keyId = nextId++;
        const int firstColumnId = nextId;
        nextId += columns;
        out +=
            R"(<multiRef id="id)" + std::to_string(firstRowId + r) + "\"" + multiRefAttributes +
            R"( xsi:type="ns2:DataQueryResultRow"><columns soapenc:arrayType="ns2:DataQueryRowProperty[)" +
            std::to_string(columns) + R"(]" xsi:type="soapenc:Array">)";
        for (int c = 0; c < columns; ++c) {
            out += R"(<columns href="#id)" + std::to_string(firstColumnId + c) + "\"/>";
        }
        out += R"(</columns><primaryKey href="#id)" + std::to_string(keyId) + "\"/></multiRef>";
        // Key values count from 1, while the column texts count rows and columns from 0.
        out += R"(<multiRef id="id)" + std::to_string(keyId) + "\"" + multiRefAttributes +
               R"( xsi:type="xsd:int">)" + std::to_string(r + 1) + "</multiRef>";
        for (int c = 0; c < columns; ++c) {
            out +=
                R"(<multiRef id="id)" + std::to_string(firstColumnId + c) + "\"" +
                multiRefAttributes +
                R"( xsi:type="ns2:DataQueryRowProperty"><columnAlias xsi:type="soapenc:string">COL)" +
                std::to_string(c) +
                R"(</columnAlias><columnType xsi:type="soapenc:string">String</columnType>)"
                R"(<columnValue xsi:type="soapenc:string">Value )" +
                std::to_string(r) + "/" + std::to_string(c) + "</columnValue></multiRef>";
        }
    }
    out += "</soapenv:Body></soapenv:Envelope>";
    return out;
}

}  // namespace testsupport
