// Decoding speed and memory of large `first` responses against a plain parse of the
// same bytes, and the cost of building the test action's second request.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include "dataquery/contract.h"
#include "heap_accounting.h"
#include "sample_responses.h"
#include "soap/message_encoder.h"
#include "soap/response_reader.h"
#include "wsse/security.h"

namespace {

using dataquery::DataQueryService;
using dataquery::Operation;

// One untimed round first, and a heap that keeps what it was given: both benchmarks then
// reuse memory the process has touched before, so neither pays for the first touch of its
// pages where the other does not. (On a virtual machine a page's first touch can cost more
// than the parse of what lands on it; BM_CallFirstEndToEnd measures a fresh process.)
template <class Round>
void warmUp(Round round) {
    static const bool keepHeap = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        return true;
    }();
    static_cast<void>(keepHeap);
    round();
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string& text =
        bench::firstResponse(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    warmUp([&] {
        std::string copy = text;
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer_inplace(copy.data(), copy.size()));
    });
    std::size_t peak = 0;
    for (auto _ : state) {
        std::string copy = text;  // the decoder parses its own copy in place as well
        const bench::HeapPeak heap;
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer_inplace(copy.data(), copy.size()));
        peak = heap.bytes();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak/size"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void BM_DecodeFirst(benchmark::State& state) {
    const std::string& text =
        bench::firstResponse(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto& operation = DataQueryService::operation(Operation::first);
    const auto read = [&] {
        return soap::ResponseReader(soap::typeRegistry(), soap::interfaceRegistry(),
                                    DataQueryService::interfaceInfo, operation)
            .read(text);
    };
    warmUp(read);
    std::size_t peak = 0;
    for (auto _ : state) {
        // The reader reads the bytes as they are: no copy of its own, as the tree parser needed.
        const bench::HeapPeak heap;
        std::shared_ptr<soap::Remotable> result = read();
        peak = heap.bytes();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak/size"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void BM_EncodeFirst(benchmark::State& state) {
    const auto security = wsse::makeUsernameTokenHeader("admin", "secret");
    dataquery::DataQueryParams params;
    params.firm = 1;
    params.period = 1;
    soap::SoapHeader* headers[] = {security.get()};
    soap::MessageEncoder encoder;
    for (auto _ : state) {
        soap::CallContext context{{std::string_view("KTRVItemBrowser"), &params, 10, false},
                                  nullptr};
        benchmark::DoNotOptimize(encoder.buildRequest(DataQueryService::interfaceInfo,
                                                      DataQueryService::operation(Operation::first),
                                                      context, headers));
    }
}

BENCHMARK(BM_ParseOnly)->Args({1000, 10})->Args({20000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFirst)->Args({1000, 10})->Args({20000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFirst)->Unit(benchmark::kMicrosecond);

}  // namespace
