// Writes the request part of a trace_fuzzer seed to stdout: the request the client sends
// for `test`, its Password element taken out, and the offset it was at (see trace_fuzzer.cpp).
#include <cstdio>
#include <string>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/message_encoder.h"
#include "wsse/registration.h"
#include "wsse/security.h"

int main() {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    const auto security = wsse::makeUsernameTokenHeader("admin", "seed");
    const dataquery::DataQueryParams params;
    soap::MessageEncoder encoder;
    soap::CallContext context{{&params}, nullptr};
    soap::SoapHeader* headers[] = {security.get()};
    std::string request = encoder.buildRequest(
        dataquery::DataQueryService::interfaceInfo,
        dataquery::DataQueryService::operation(dataquery::Operation::test), context, headers);
    const std::string endTag = "</NS1:Password>";
    const std::size_t start = request.find("<NS1:Password ");
    const std::size_t end = request.find(endTag, start);
    if (start == std::string::npos || end == std::string::npos || start > 0xFFFF) return 1;
    request.erase(start, end + endTag.size() - start);
    const char offset[2] = {static_cast<char>(start & 0xFF), static_cast<char>(start >> 8)};
    std::fwrite(offset, 1, 2, stdout);
    std::fwrite(request.data(), 1, request.size(), stdout);
    return 0;
}
