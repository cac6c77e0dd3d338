// Where the memory of one large `first` call goes, counted on the heap: the body buffer as
// the transport fills it over loopback (both framings), the DOM of the body, and what the
// decoding adds on top of the body (DOM, id index, records) and leaves (the records).
// Every counter is a multiple of the response size.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>

#include "dataquery/contract.h"
#include "heap_accounting.h"
#include "sample_responses.h"
#include "soap/http_transport.h"
#include "soap/message_encoder.h"
#include "support/raw_http_server.h"

namespace {

using dataquery::DataQueryService;
using dataquery::Operation;
using testsupport::RawHttpServer;

void BM_CallMemory(benchmark::State& state) {
    const bool closeDelimited = state.range(0) != 0;
    const std::string& text =
        bench::firstResponse(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    // HTTP/1.0 without a length ends the body with the connection.
    RawHttpServer server(
        {closeDelimited
             ? RawHttpServer::Reply{"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + text,
                                    true}
             : RawHttpServer::ok(text)});
    soap::HttpTransport transport;
    transport.setUrl(server.url());
    soap::MessageEncoder encoder;
    const auto& operation = DataQueryService::operation(Operation::first);

    std::size_t transferPeak = 0, bodyHeld = 0, dom = 0, decodePeak = 0, records = 0;
    for (auto _ : state) {
        const std::size_t beforeTransfer = bench::liveHeapBytes();
        std::string body;
        {
            const bench::HeapPeak peak;
            body = transport.execute("<r/>");
            transferPeak = peak.bytes();
        }
        bodyHeld = bench::liveHeapBytes() - beforeTransfer;
        if (body.size() != text.size()) {
            state.SkipWithError("the body did not arrive whole");
            break;
        }
        {
            std::string copy = body;
            const bench::HeapPeak peak;
            pugi::xml_document document;
            benchmark::DoNotOptimize(document.load_buffer_inplace(copy.data(), copy.size()));
            dom = peak.bytes();
        }
        soap::CallContext context;
        {
            const bench::HeapPeak peak;
            encoder.readResponse(std::move(body), DataQueryService::interfaceInfo, operation,
                                 context);
            decodePeak = peak.bytes();
        }
        records = bench::liveHeapBytes() - beforeTransfer;
        benchmark::DoNotOptimize(context.result);
    }
    const auto size = static_cast<double>(text.size());
    const auto share = [size](std::size_t bytes) { return static_cast<double>(bytes) / size; };
    state.counters["transfer_peak"] = share(transferPeak);
    state.counters["body"] = share(bodyHeld);
    state.counters["dom"] = share(dom);
    state.counters["decode_peak"] = share(decodePeak);  // above the body
    state.counters["records"] = share(records);
    state.counters["call_peak"] = share(std::max(transferPeak, bodyHeld + decodePeak));
}

// Arguments: close-delimited, rows, columns.
BENCHMARK(BM_CallMemory)
    ->ArgNames({"close", "rows", "cols"})
    ->Args({0, 20000, 20})
    ->Args({1, 20000, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
