// The service description parser: any text read as a description, then asked for
// the binding of each operation under the usual and the empty service and port names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "soap/errors.h"
#include "soap/wsdl_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const soap::WsdlDocument document(std::string(reinterpret_cast<const char*>(data), size),
                                          "fuzz.wsdl");
        for (const char* operation : {"test", "first", ""}) {
            document.bindingFor("DataQueryServiceService", "DataQueryService", operation);
            document.bindingFor("", "", operation);
        }
    } catch (const soap::SoapError&) {
    }
    return 0;
}
