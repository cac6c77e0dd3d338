// Response reading: any bytes a peer sends, read as the answer of an operation whose result
// is each of the three result classes (the first byte chooses), once in one piece and once
// in pieces cut where the input says: both must give the same records or the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/errors.h"
#include "soap/response_reader.h"
#include "support/record_dump.h"
#include "wsse/registration.h"

namespace {

using dataquery::Operation;

// The records or the error; `seed` 0 reads the body in one piece.
std::string read(std::string_view body, Operation op, std::uint32_t seed) {
    soap::ResponseReader reader(soap::typeRegistry(), soap::interfaceRegistry(),
                                dataquery::DataQueryService::interfaceInfo,
                                dataquery::DataQueryService::operation(op));
    std::minstd_rand random(seed);
    while (!body.empty()) {
        const std::size_t n =
            seed == 0 ? body.size() : std::min<std::size_t>(body.size(), 1 + random() % 97);
        reader.feed(body.substr(0, n));
        body.remove_prefix(n);
    }
    try {
        const auto result = reader.finish();
        return testsupport::RecordDump().of(result.get());
    } catch (const soap::SoapError& error) {
        // A clear error is a correct answer to a broken response. Where a parse stopped is
        // counted in the bytes libxml2 had converted, which for an encoding other than UTF-8
        // depends on the pieces: the place is left out of the comparison.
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
    if (size == 0) return 0;
    static constexpr Operation operations[] = {Operation::first, Operation::getRowCount,
                                               Operation::getBrowserQueryInfo};
    const Operation op = operations[data[0] % 3];
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::uint32_t seed = 1 + data[0] / 3 + static_cast<std::uint32_t>(size);
    if (read(body, op, 0) != read(body, op, seed)) std::abort();
    return 0;
}
