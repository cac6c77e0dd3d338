// Decoding speed and memory of large `first` responses against a plain parse of the
// same bytes, and the cost of building the test action's second request.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "soap/message_encoder.h"
#include "support/response_generator.h"
#include "wsse/registration.h"
#include "wsse/security.h"

// Heap accounting for the peak-memory counters.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void release(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

using dataquery::DataQueryService;
using dataquery::Operation;

void registerOnce() {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
}

// pugixml allocates through malloc by default; route it through the accounting too.
[[maybe_unused]] const bool pugiAccounted = [] {
    pugi::set_memory_management_functions(allocate, release);
    return true;
}();

const std::string& response(int rows, int columns) {
    static std::map<std::pair<int, int>, std::string> cache;
    auto& text = cache[{rows, columns}];
    if (text.empty()) text = testsupport::generateFirstResponse(rows, columns);
    return text;
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string& text =
        response(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t peak = 0;
    for (auto _ : state) {
        std::string copy = text;  // the decoder parses its own copy in place as well
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer_inplace(copy.data(), copy.size()));
        peak = peakBytes.load() - before;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak/size"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void BM_DecodeFirst(benchmark::State& state) {
    registerOnce();
    const std::string& text =
        response(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto& operation = DataQueryService::operation(Operation::first);
    soap::MessageEncoder encoder;
    std::size_t peak = 0;
    for (auto _ : state) {
        std::string copy = text;
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        soap::CallContext context;
        encoder.readResponse(std::move(copy), DataQueryService::interfaceInfo, operation, context);
        peak = peakBytes.load() - before;
        benchmark::DoNotOptimize(context.result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["peak/size"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void BM_EncodeFirst(benchmark::State& state) {
    registerOnce();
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

BENCHMARK_MAIN();
