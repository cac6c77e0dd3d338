// What `call first --trace` costs beside the same call without it: the program run as a
// child against a loopback peer that sends `first` responses of growing size, the trace
// written to /dev/null. The trace's peak memory above the plain call's should stay the same
// whatever the response's size: it is written as the bytes arrive, nothing of the body kept.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "sample_responses.h"
#include "support/raw_http_server.h"

namespace {

using testsupport::RawHttpServer;

constexpr int columns = 20;

void BM_TraceMemory(benchmark::State& state) {
#ifndef DQ_CLIENT_PATH
    state.SkipWithError("built without the program (DQ_BUILD_SHELL=OFF)");
    for (auto _ : state) {
    }
#else
    // Another build of the program (one from before a change) may be named to compare.
    const char* named = std::getenv("DQ_BENCH_CLIENT");
    const std::string client = named != nullptr ? named : DQ_CLIENT_PATH;
    const int rows = static_cast<int>(state.range(0));
    const std::string& body = bench::firstResponse(rows, columns);
    RawHttpServer server({RawHttpServer::ok(body)});
    std::string folder = (std::filesystem::temp_directory_path() / "dq-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<std::string> environment{
        "DATAQUERY_PASSWORD=bench-any", "XDG_CONFIG_HOME=" + folder, "QT_QPA_PLATFORM=offscreen"};
    std::vector<std::string> plain{"call",       "first",     "--max", std::to_string(rows),
                                   "--endpoint", server.url()};
    std::vector<std::string> traced = plain;
    traced.emplace_back("--trace");

    std::int64_t plainRss = 0, tracedRss = 0;
    double plainCpu = 0, tracedCpu = 0, tracedSeconds = 0;
    for (auto _ : state) {
        const bench::ChildRun without = bench::runToEnd(client, plain, environment);
        const bench::ChildRun with = bench::runToEnd(client, traced, environment);
        if (without.exitCode != 0 || with.exitCode != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        state.SetIterationTime(with.seconds);
        plainRss = std::max(plainRss, without.peakRssBytes);
        tracedRss = std::max(tracedRss, with.peakRssBytes);
        plainCpu += without.cpuSeconds;
        tracedCpu += with.cpuSeconds;
        tracedSeconds += with.seconds;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const auto n = static_cast<double>(state.iterations());
    if (n == 0) return;
    state.counters["size_MB"] = static_cast<double>(body.size()) / 1e6;
    state.counters["plain_rss_MB"] = static_cast<double>(plainRss) / 1e6;
    state.counters["traced_rss_MB"] = static_cast<double>(tracedRss) / 1e6;
    // What the trace adds, and that as a share of the response.
    state.counters["trace_extra_MB"] = static_cast<double>(tracedRss - plainRss) / 1e6;
    state.counters["trace_extra/size"] =
        static_cast<double>(tracedRss - plainRss) / static_cast<double>(body.size());
    state.counters["plain_cpu_s"] = plainCpu / n;
    state.counters["traced_cpu_s"] = tracedCpu / n;
    state.counters["traced_s"] = tracedSeconds / n;
#endif
}

// Argument: the rows of the response (20 columns each: about 7.6 KB a row, so 25000 rows are
// some 190 MB).
BENCHMARK(BM_TraceMemory)
    ->ArgNames({"rows"})
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(25000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
