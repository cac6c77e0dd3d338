// Writes response envelopes the way the real peer does: a "<op>Response" element in the
// service namespace with one "<op>Return" reference, records and scalars as multiRef
// elements, strings typed soapenc:string, arrays with children named after the property.
#pragma once

#include <string>
#include <string_view>

#include "dataquery/records.h"

namespace mock {

std::string writeResult(std::string_view operation, const dataquery::DataQueryResult& result);
std::string writeCountResult(std::string_view operation,
                             const dataquery::DataQueryCountResult& result);
std::string writeBrowserInfo(std::string_view operation,
                             const dataquery::DataQueryBrowserInfo& info);

struct Fault {
    std::string code;           // qualified, e.g. "wsse:FailedAuthentication" or "soapenv:Client"
    std::string codePrefix;     // a prefix the code uses beyond soapenv; empty when none
    std::string codeNamespace;  // the namespace of codePrefix
    std::string text;
};
std::string writeFault(const Fault& fault);

}  // namespace mock
