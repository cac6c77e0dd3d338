// Response reading: any bytes a peer sends, read as the answer of an operation
// whose result is each of the three result classes (the first byte chooses).
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/errors.h"
#include "soap/message_encoder.h"
#include "wsse/registration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        return true;
    }();
    static_cast<void>(registered);
    if (size == 0) return 0;
    using dataquery::Operation;
    static constexpr Operation operations[] = {Operation::first, Operation::getRowCount,
                                               Operation::getBrowserQueryInfo};
    const Operation op = operations[data[0] % 3];
    soap::MessageEncoder encoder;
    soap::CallContext context;
    try {
        encoder.readResponse(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                             dataquery::DataQueryService::interfaceInfo,
                             dataquery::DataQueryService::operation(op), context);
    } catch (const soap::SoapError&) {
        // A clear error is a correct answer to a broken response.
    }
    return 0;
}
