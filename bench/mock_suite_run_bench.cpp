// The run command against the mock program, as CI or a monitor runs it: a suite of many
// cases with --jobs 4 (cases per second and the client's peak memory), and a case with many
// data rows from a CSV file (its peak memory must not grow with the rows). Also the check of
// a large suite alone, nothing called.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_run.h"
#include "mock_running.h"

namespace {

const std::string benchPassword = "suite-bench-only-5";

// A suite of `cases` cases, four kinds in turn: a page with its keys and a cell checked and
// its last key saved, the page after it, a count, and a call expected to be unsuccessful.
void writeSuite(const std::filesystem::path& file, int cases) {
    std::ofstream out(file);
    out << "name: load\ncases:\n";
    for (int i = 0; i < cases; ++i) {
        const std::string name = "  - name: case " + std::to_string(i) + "\n";
        switch (i % 4) {
            case 0:
                out << name << "    call: first\n    args: {query: KTRVItemBrowser, max: 10}\n"
                    << "    expect: {keys: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], cells: {3: {name: Item "
                       "3}}}\n"
                    << "    save: {last" << i << ": last-key}\n";
                break;
            case 1:
                out << name
                    << "    call: next\n    args: {query: KTRVItemBrowser, max: 10, ref: \"${last"
                    << i - 1 << "}\"}\n    expect: {rows: 10}\n";
                break;
            case 2:
                out << name << "    call: getRowCount\n    args: {query: KTRVCustomerBrowser}\n"
                    << "    expect: {min-count: 1}\n";
                break;
            default:
                out << name << "    call: first\n    args: {query: NoSuchQuery}\n"
                    << "    expect: {successful: false}\n";
        }
    }
}

// A case that counts a browser once per row of a CSV file of `rows` rows.
void writeRowsSuite(const std::filesystem::path& folder, int rows) {
    std::ofstream csv(folder / "rows.csv");
    csv << "query,firm\n";
    const char* const browsers[] = {"KTRVItemBrowser", "KTRVCustomerBrowser", "KTRVOrderBrowser"};
    for (int i = 0; i < rows; ++i) csv << browsers[i % 3] << "," << 1 + i % 7 << "\n";
    std::ofstream suite(folder / "rows.yaml");
    suite << "cases:\n  - name: counts\n    call: getRowCount\n    each-file: rows.csv\n"
          << "    expect: {min-count: 1}\n";
}

bench::ChildRun runSuite(const bench::RunningMock& mock, const std::string& suite, int jobs) {
    return bench::runToEnd(
        DQ_CLIENT_PATH,
        {"run", suite, "--jobs", std::to_string(jobs), "--endpoint", mock.url(), "--user", "admin"},
        {"DATAQUERY_PASSWORD=" + benchPassword, "XDG_CONFIG_HOME=" + mock.folder().string()});
}

void BM_SuiteRun(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    const int jobs = static_cast<int>(state.range(1));
    const bench::RunningMock mock(benchPassword);
    if (mock.url().empty()) {
        state.SkipWithError("the mock did not start");
        return;
    }
    const std::filesystem::path suite = mock.folder() / "load.yaml";
    writeSuite(suite, cases);
    bench::ChildRun run;
    for (auto _ : state) {
        run = runSuite(mock, suite.string(), jobs);
        if (run.exitCode != 0) {
            state.SkipWithError("the suite did not pass");
            return;
        }
        state.SetIterationTime(run.seconds);
    }
    state.counters["cases_per_s"] = cases / run.seconds;
    state.counters["peak_rss_MiB"] = static_cast<double>(run.peakRssBytes) / (1024.0 * 1024.0);
}

void BM_SuiteDataRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bench::RunningMock mock(benchPassword);
    if (mock.url().empty()) {
        state.SkipWithError("the mock did not start");
        return;
    }
    writeRowsSuite(mock.folder(), rows);
    bench::ChildRun run;
    for (auto _ : state) {
        run = runSuite(mock, (mock.folder() / "rows.yaml").string(), 4);
        if (run.exitCode != 0) {
            state.SkipWithError("the rows did not pass");
            return;
        }
        state.SetIterationTime(run.seconds);
    }
    state.counters["rows_per_s"] = rows / run.seconds;
    state.counters["peak_rss_MiB"] = static_cast<double>(run.peakRssBytes) / (1024.0 * 1024.0);
}

// Reading and checking a suite of `cases` cases (about 15 MB at 100,000) and calling
// nothing: a filter no case's name holds ends the run once every case is checked. The time
// and the client's peak memory grow with the suite, no faster.
void BM_SuiteCheck(benchmark::State& state) {
    const int cases = static_cast<int>(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dq-suite-check-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path suite = folder / "check.yaml";
    writeSuite(suite, cases);
    const std::filesystem::path err = folder / "err.txt";
    bench::ChildRun run;
    for (auto _ : state) {
        run = bench::runToEnd(DQ_CLIENT_PATH,
                              {"run", suite.string(), "--filter", "no case is named so",
                               "--endpoint", "http://127.0.0.1:9/service"},
                              {"XDG_CONFIG_HOME=" + folder.string()}, "/dev/null", err.string());
        std::ifstream said(err);
        const std::string message((std::istreambuf_iterator<char>(said)),
                                  std::istreambuf_iterator<char>());
        if (run.exitCode != 2 || message.find("no case's name holds") == std::string::npos) {
            state.SkipWithError(("the suite was not read: " + message).c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
    }
    state.counters["suite_MiB"] =
        static_cast<double>(std::filesystem::file_size(suite)) / (1024.0 * 1024.0);
    state.counters["cases_per_s"] = cases / run.seconds;
    state.counters["peak_rss_MiB"] = static_cast<double>(run.peakRssBytes) / (1024.0 * 1024.0);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_SuiteCheck)
    ->ArgName("cases")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuiteRun)
    ->ArgNames({"cases", "jobs"})
    ->Args({1000, 1})
    ->Args({1000, 4})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuiteDataRows)
    ->ArgName("rows")
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
