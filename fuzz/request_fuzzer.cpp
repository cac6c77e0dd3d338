// Request reading, as the mock reads what a client sends: any bytes, once in one piece and
// once in pieces cut where the input says; both must give the same request or the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/errors.h"
#include "soap/request_reader.h"
#include "support/record_dump.h"
#include "wsse/registration.h"

namespace {

// The request as one line, or the error; `seed` 0 reads the body in one piece.
std::string read(std::string_view body, std::uint32_t seed) {
    soap::RequestReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                               dataquery::DataQueryService::interfaceInfo, 64);
    std::minstd_rand random(seed);
    while (!body.empty()) {
        const std::size_t n =
            seed == 0 ? body.size() : std::min<std::size_t>(body.size(), 1 + random() % 97);
        reader.feed(body.substr(0, n));
        body.remove_prefix(n);
    }
    try {
        const soap::RequestMessage request = reader.finish();
        testsupport::RecordDump records;
        std::string out = request.operationNamespace + " " + request.operationName;
        for (const soap::RequestArgument& a : request.arguments) {
            out += "|" + std::to_string(a.present) + std::to_string(a.nil) +
                   std::to_string(a.markup) + std::to_string(a.unresolved) +
                   std::to_string(static_cast<bool>(a.problem)) + a.reference + "'" + a.text + "'" +
                   records.of(a.record.get());
        }
        for (const soap::RequestHeaderBlock& block : request.headerBlocks) {
            out += "|" + std::string(block.type->name) + records.of(block.record.get()) +
                   std::to_string(static_cast<bool>(
                       request.problemWithin(block.record.get(), block.type->name)));
        }
        return out;
    } catch (const soap::SoapError& error) {
        // Where a parse stopped depends on the pieces for an encoding other than UTF-8.
        std::string text = std::string("error: ") + error.what();
        if (const auto at = text.find(" at offset "); at != std::string::npos) text.resize(at);
        return text;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        return true;
    }();
    static_cast<void>(registered);
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (read(body, 0) != read(body, 1 + static_cast<std::uint32_t>(size))) std::abort();
    return 0;
}
