// A `test` call over loopback: one proxy keeping its connection against a new proxy
// (and a new connection) per call.
#include <benchmark/benchmark.h>

#include "dataquery/proxy_factory.h"
#include "support/soap_test_server.h"

namespace {

void BM_RoundTripKeepAlive(benchmark::State& state) {
    testsupport::SoapTestServer server("test.http");
    auto service = dataquery::createDataQueryServiceProxy(false, server.endpointUrl());
    const dataquery::DataQueryParams params;
    for (auto _ : state) benchmark::DoNotOptimize(service->test(&params));
}

void BM_RoundTripNewProxy(benchmark::State& state) {
    testsupport::SoapTestServer server("test.http");
    const dataquery::DataQueryParams params;
    for (auto _ : state) {
        auto service = dataquery::createDataQueryServiceProxy(false, server.endpointUrl());
        benchmark::DoNotOptimize(service->test(&params));
    }
}

}  // namespace

BENCHMARK(BM_RoundTripKeepAlive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripNewProxy)->Unit(benchmark::kMicrosecond);
