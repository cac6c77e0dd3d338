// Where the memory of one large `first` call goes, counted on the heap (operator new,
// pugixml and libxml2): the whole call path as the proxy runs it, the transport handing
// each received piece to a response reader and the reader's result after the last, over
// loopback with both framings. Beside it the transport alone with a sink that drops the
// pieces, what the result keeps once the call is over, and the runtime's push parser alone
// (libxml2's window), the floor of a reader that keeps no tree. Every counter is a multiple
// of the response size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "dataquery/contract.h"
#include "heap_accounting.h"
#include "sample_responses.h"
#include "soap/http_transport.h"
#include "soap/internal/xml_push_parser.h"
#include "soap/response_reader.h"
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
    const auto& operation = DataQueryService::operation(Operation::first);

    std::size_t transferPeak = 0, callPeak = 0, records = 0;
    for (auto _ : state) {
        {
            std::size_t received = 0;
            const bench::HeapPeak peak;
            transport.execute("<r/>", {},
                              {[&received] { received = 0; },
                               [&received](std::string_view piece) { received += piece.size(); }});
            transferPeak = peak.bytes();
            if (received != text.size()) {
                state.SkipWithError("the body did not arrive whole");
                break;
            }
        }
        const std::size_t beforeCall = bench::liveHeapBytes();
        std::shared_ptr<soap::Remotable> result;
        {
            const bench::HeapPeak peak;
            // As the proxy does it: a reader for each send, fed while the body arrives.
            std::optional<soap::ResponseReader> reader;
            transport.execute("<r/>", {},
                              {[&] {
                                   reader.emplace(soap::typeRegistry(), soap::interfaceRegistry(),
                                                  DataQueryService::interfaceInfo, operation);
                               },
                               [&reader](std::string_view piece) { reader->feed(piece); }});
            result = reader.value().finish();
            reader.reset();
            callPeak = peak.bytes();
        }
        records = bench::liveHeapBytes() - beforeCall;
        benchmark::DoNotOptimize(result);
    }
    const auto size = static_cast<double>(text.size());
    const auto share = [size](std::size_t bytes) { return static_cast<double>(bytes) / size; };
    state.counters["transfer_peak/size"] = share(transferPeak);
    state.counters["call_peak/size"] = share(callPeak);
    state.counters["records/size"] = share(records);
    state.counters["size_MB"] = size / 1e6;
}

// Takes the parser's events and keeps nothing.
class Dropping : public soap::XmlPushParser::Handler {
    void startElement(std::string_view, std::span<const soap::XmlPushParser::Attribute>) override {}
    void endElement() override {}
    void text(std::string_view, bool) override {}
    void documentType() override {}
};

void BM_PushParserMemory(benchmark::State& state) {
    const std::string& text = bench::firstResponse(20000, 20);
    constexpr std::size_t piece = std::size_t{64} << 10;
    std::size_t parserPeak = 0;
    for (auto _ : state) {
        const bench::HeapPeak peak;
        Dropping dropping;
        soap::XmlPushParser parser(dropping);
        for (std::size_t at = 0; at < text.size(); at += piece) {
            parser.feed(std::string_view(text).substr(at, piece));
        }
        parser.finish();
        parserPeak = peak.bytes();
    }
    state.counters["parser_peak/size"] =
        static_cast<double>(parserPeak) / static_cast<double>(text.size());
    state.counters["parser_peak_KB"] = static_cast<double>(parserPeak) / 1e3;
}
BENCHMARK(BM_PushParserMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arguments: close-delimited, rows, columns.
BENCHMARK(BM_CallMemory)
    ->ArgNames({"close", "rows", "cols"})
    ->Args({0, 20000, 20})
    ->Args({1, 20000, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
