// The load runs' latency histogram: the cost of recording a latency (a load run records every
// one), of adding two histograms (runs from several machines), and of reading a percentile.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "shell/load/histogram_text.h"
#include "shell/load/latency_histogram.h"

namespace {

using shell::LatencyHistogram;

// Latencies spread evenly over the orders of magnitude from 1 us to an hour, so the slot a
// value lands in is as hard to predict as it gets.
const std::vector<std::int64_t>& spreadValues() {
    static const std::vector<std::int64_t> values = [] {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> exponent(0.0, std::log(3.6e9));
        std::vector<std::int64_t> made(1 << 16);
        for (std::int64_t& v : made) v = static_cast<std::int64_t>(std::exp(exponent(random)));
        return made;
    }();
    return values;
}

// Every slot holds something.
LatencyHistogram full() {
    LatencyHistogram histogram;
    for (std::int64_t i = LatencyHistogram::firstIndex(); i <= LatencyHistogram::lastIndex(); ++i)
        histogram.record(LatencyHistogram::lowestEquivalent(i), i % 7 + 1);
    return histogram;
}

void BM_HistogramRecord(benchmark::State& state) {
    const std::vector<std::int64_t>& values = spreadValues();
    LatencyHistogram histogram;
    std::size_t next = 0;
    for (auto _ : state) {
        histogram.record(values[next]);
        next = (next + 1) & (values.size() - 1);
    }
    benchmark::DoNotOptimize(histogram.count());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistogramRecord);

void BM_HistogramAdd(benchmark::State& state) {
    const LatencyHistogram other = full();
    LatencyHistogram histogram = full();
    for (auto _ : state) {
        histogram.add(other);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * LatencyHistogram::slotCount *
                            static_cast<std::int64_t>(sizeof(std::int64_t)));
}
BENCHMARK(BM_HistogramAdd);

void BM_HistogramPercentile(benchmark::State& state) {
    const LatencyHistogram histogram = full();
    const double percentile = static_cast<double>(state.range(0)) / 1000.0;
    for (auto _ : state) benchmark::DoNotOptimize(histogram.valueAtPercentile(percentile));
}
BENCHMARK(BM_HistogramPercentile)->Arg(50'000)->Arg(99'900);

void BM_HistogramText(benchmark::State& state) {
    const LatencyHistogram histogram = full();
    for (auto _ : state) benchmark::DoNotOptimize(shell::percentileDistribution(histogram));
}
BENCHMARK(BM_HistogramText);

}  // namespace
