// `dataquery-client diff --walk` of two services with the same browser (the mock program
// serves both sides): rows compared per second, and the program's peak resident memory at
// 10,000 and at 100,000 rows, which should stay flat since a walk keeps only the current
// pair of pages and the rows not yet matched.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browserdb/browser_writer.h"
#include "child_run.h"
#include "mock_running.h"

namespace {

const std::string benchPassword = "diff-bench-only-5";

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A browser "Big" of `rows` rows of six columns, written with the mock's own writer.
void writeDatabase(const std::filesystem::path& file, std::int32_t rows) {
    mock::BrowserWriter writer(file);
    writer.beginBrowser({"Big",
                         "BigQuery",
                         "",
                         {{"id", "Integer"},
                          {"code", "String"},
                          {"name", "String"},
                          {"amount", "Float"},
                          {"posted", "Date"},
                          {"note", "String"}},
                         {{1, "Firm", "Integer", false, ""}}});
    for (std::int32_t key = 1; key <= rows; ++key) {
        const std::string id = std::to_string(key);
        const std::string code = "C-" + id;
        const std::string name = "Item " + id + " <&> Grüße";
        const std::string amount = std::to_string(key % 1000) + ".50";
        const std::string posted =
            "2024-0" + std::to_string(1 + key % 9) + "-1" + std::to_string(key % 10);
        writer.addRow(key, {id, code, name, amount, posted, "a note of some length, " + id});
    }
    writer.commit();
}

void BM_DiffWalk(benchmark::State& state) {
#ifndef DQ_CLIENT_PATH
    state.SkipWithError("built without the client program");
#else
    const auto rows = static_cast<std::int32_t>(state.range(0));
    const auto pageSize = state.range(1);
    // The mock program over a database of `rows` rows.
    const bench::RunningMock mock(benchPassword, [rows](const std::filesystem::path& folder) {
        writeDatabase(folder / "big.db", rows);
        return std::vector<std::string>{"--data", (folder / "big.db").string()};
    });
    if (mock.url().empty()) {
        state.SkipWithError("the mock did not start");
        return;
    }
    const std::vector<std::string> arguments{
        "diff", mock.url(), mock.url(), "--walk", "BigQuery", "--max", std::to_string(pageSize)};
    const std::vector<std::string> environment{"DATAQUERY_PASSWORD=" + benchPassword,
                                               "XDG_CONFIG_HOME=" + mock.folder().string()};
    const std::string report = (mock.folder() / "report.txt").string();
    double seconds = 0, cpu = 0;
    std::int64_t peakRss = 0;
    for (auto _ : state) {
        const bench::ChildRun run =
            bench::runToEnd(DQ_CLIENT_PATH, arguments, environment, report, report + ".err");
        // Both sides are one service: anything but "the same" is a fault.
        if (run.exitCode != 0 ||
            readFile(report).find(std::to_string(rows) + " rows unchanged, 0 changed") ==
                std::string::npos) {
            state.SkipWithError(("the diff failed: exit " + std::to_string(run.exitCode) + " " +
                                 readFile(report + ".err"))
                                    .c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
        cpu += run.cpuSeconds;
        peakRss = std::max(peakRss, run.peakRssBytes);
    }
    const auto n = static_cast<double>(state.iterations());
    if (n == 0) return;
    state.counters["rows_per_s"] = static_cast<double>(rows) * n / seconds;
    state.counters["client_cpu_s"] = cpu / n;
    state.counters["peak_rss_MB"] = static_cast<double>(peakRss) / 1e6;
#endif
}

// Arguments: rows per side, page size.
BENCHMARK(BM_DiffWalk)
    ->ArgNames({"rows", "page"})
    ->Args({10'000, 1000})
    ->Args({100'000, 1000})
    ->Args({100'000, 100})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
