// The load generator against the mock program, both run as the Release programs in child
// processes:
// - BM_LoadVsWrk: `load --rate max --connections 32` of a one-case suite (`first`, 10 rows)
//   beside wrk sending the very bytes the client sends (captured from it) over as many
//   kept-alive connections, one after the other in the same run. The client signs every
//   request and decodes and judges every answer; wrk only reads them. Skipped without wrk
//   (Debian's package wrk; `source scripts/deps.sh; dq_install_missing bench`).
// - BM_LoadScheduleAccuracy: `--rate 1000` for a minute: the achieved rate against the target,
//   and the share of late starts.
// - BM_LoadMemoryFlat: `--rate 1000` for five minutes, the client's resident memory sampled
//   each second from /proc: its growth after the first 30 s.
// Durations and rates come from the environment (DQ_BENCH_VS_WRK_SECONDS,
// DQ_BENCH_SCHEDULE_SECONDS, DQ_BENCH_SCHEDULE_RATE, DQ_BENCH_MEMORY_SECONDS,
// DQ_BENCH_MEMORY_SETTLE_SECONDS, DQ_BENCH_MEMORY_RATE), so a quick run is possible.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "dataquery/contract.h"
#include "mock_running.h"
#include "soap/response_reader.h"

namespace {

namespace fs = std::filesystem;

const std::string benchUser = "admin";
const std::string benchPassword = "load-generator-bench-7";
constexpr int connections = 32;

const char* const firstPageSuite = R"(name: first page
cases:
  - name: first page
    call: first
    args: {query: KTRVItemBrowser, max: 10}
    expect: {successful: true, rows: 10}
)";

double fromEnvironment(const char* name, double fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && *end == '\0' && value > 0 ? value : fallback;
}

std::string secondsText(double seconds) {
    return std::to_string(static_cast<long>(seconds * 1000 + 0.5)) + "ms";
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::optional<std::string> onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// The machine's load average over the last minute (runnable threads, ours included).
double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// The client's run against the mock with the one-case suite; its JSON report is read back.
struct LoadRun {
    bench::ChildRun child;
    nlohmann::json report;

    const nlohmann::json& iterations() const { return report.at("iterations"); }
    std::int64_t completed() const { return iterations().at("completed").get<std::int64_t>(); }
    std::int64_t errors() const {
        std::int64_t count = 0;
        for (const auto& [kind, n] : iterations().at("errors").items()) {
            count += n.get<std::int64_t>();
        }
        return count;
    }
};

std::vector<std::string> loadArguments(const bench::RunningMock& mock, const std::string& url,
                                       const std::string& rate, double seconds,
                                       int connectionCount) {
    return {"load",          (mock.folder() / "first.yaml").string(),
            "--rate",        rate,
            "--duration",    secondsText(seconds),
            "--connections", std::to_string(connectionCount),
            "--endpoint",    url,
            "--user",        benchUser,
            "--json",        (mock.folder() / "load.json").string()};
}

std::vector<std::string> clientEnvironment(const bench::RunningMock& mock) {
    return {"DATAQUERY_PASSWORD=" + benchPassword, "XDG_CONFIG_HOME=" + mock.folder().string()};
}

// Empty report when the run wrote none.
LoadRun runLoad(const bench::RunningMock& mock, const std::string& rate, double seconds) {
    std::ofstream(mock.folder() / "first.yaml") << firstPageSuite;
    fs::remove(mock.folder() / "load.json");
    LoadRun run;
    run.child = bench::runToEnd(
        DQ_CLIENT_PATH, loadArguments(mock, mock.url(), rate, seconds, connections),
        clientEnvironment(mock), "/dev/null", (mock.folder() / "load.err").string());
    const std::string text = readFile(mock.folder() / "load.json");
    if (!text.empty()) run.report = nlohmann::json::parse(text, nullptr, false);
    if (run.report.is_discarded()) run.report = nlohmann::json();
    return run;
}

// What went wrong with a run, empty when it completed iterations and none failed.
std::string runFault(const LoadRun& run) {
    if (!run.report.is_object()) {
        return "the client wrote no report (exit " + std::to_string(run.child.exitCode) + ")";
    }
    if (run.errors() > 0) {
        return std::to_string(run.errors()) + " of " +
               std::to_string(run.errors() + run.completed()) +
               " iterations failed: " + run.iterations().at("firstErrors").dump();
    }
    if (run.completed() == 0) return "no iteration completed";
    return {};
}

// The first request the client sends, as it travels: a listener on loopback reads one
// request (head and body by its Content-Length) and closes the connection unanswered.
struct CapturedRequest {
    std::string head;
    std::string body;

    std::string header(const std::string& name) const {
        std::istringstream lines(head);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string key = line.substr(0, colon);
            std::transform(key.begin(), key.end(), key.begin(), ::tolower);
            std::string wanted = name;
            std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::tolower);
            if (key != wanted) continue;
            const auto start = line.find_first_not_of(' ', colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
        return {};
    }
};

std::optional<CapturedRequest> captureRequest(const bench::RunningMock& mock) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return std::nullopt;
    }
    // The mock's URL with the listener's port: the same path and host name.
    std::string url = mock.url();
    const auto portStart = url.find(':', url.find("//")) + 1;
    const auto portEnd = url.find('/', portStart);
    url = url.substr(0, portStart) + std::to_string(ntohs(address.sin_port)) + url.substr(portEnd);

    // A client that never sends leaves the reader after this long.
    const timeval patience{10, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::optional<CapturedRequest> captured;
    std::thread reader([&] {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);  // later connections are refused
        if (connection < 0) return;
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        std::string data;
        char buffer[16384];
        std::size_t headEnd = std::string::npos;
        std::size_t wanted = 0;
        while (true) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos) {
                headEnd = data.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                CapturedRequest head{data.substr(0, headEnd + 2), {}};
                wanted =
                    headEnd + 4 + std::strtoul(head.header("Content-Length").c_str(), nullptr, 10);
            }
            if (data.size() >= wanted) {
                captured = CapturedRequest{data.substr(0, headEnd + 2),
                                           data.substr(headEnd + 4, wanted - headEnd - 4)};
                break;
            }
        }
        ::close(connection);
    });
    // One connection; the run ends after its time, its later calls refused.
    bench::runToEnd(DQ_CLIENT_PATH, loadArguments(mock, url, "max", 0.5, 1),
                    clientEnvironment(mock));
    reader.join();
    return captured;
}

size_t intoString(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The captured request sent again as wrk will send it; true when the mock answers it with
// the page (a replayed request is accepted: the token has no nonce).
bool mockAnswersReplay(const std::string& url, const CapturedRequest& request) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers =
        curl_slist_append(headers, ("Content-Type: " + request.header("Content-Type")).c_str());
    headers = curl_slist_append(headers, ("SOAPAction: " + request.header("SOAPAction")).c_str());
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, intoString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    long status = 0;
    const bool done = curl_easy_perform(curl) == CURLE_OK &&
                      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (!done || status != 200) return false;
    std::shared_ptr<soap::Remotable> read;
    try {
        using dataquery::DataQueryService;
        read = soap::ResponseReader(soap::typeRegistry(), soap::interfaceRegistry(),
                                    DataQueryService::interfaceInfo,
                                    DataQueryService::operation(dataquery::Operation::first))
                   .read(body);
    } catch (const std::exception&) {
        return false;
    }
    const auto* result = dynamic_cast<const dataquery::DataQueryResult*>(read.get());
    return result != nullptr && result->successful && result->rows.size() == 10;
}

// A Lua long string that no "]=...=]" in the text closes early.
std::string luaLongString(const std::string& text) {
    std::string level;
    while (text.find("]" + level + "]") != std::string::npos) level += "=";
    return "[" + level + "[" + text + "]" + level + "]";
}

void writeWrkScript(const fs::path& file, const CapturedRequest& request) {
    std::ofstream out(file);
    out << "wrk.method = \"POST\"\n"
        // A long string drops a newline that comes first; the body starts with '<'.
        << "wrk.body = " << luaLongString(request.body) << "\n"
        << "wrk.headers[\"Content-Type\"] = " << luaLongString(request.header("Content-Type"))
        << "\n"
        << "wrk.headers[\"SOAPAction\"] = " << luaLongString(request.header("SOAPAction")) << "\n";
}

struct WrkRun {
    double requestsPerSecond = 0;
    long failed = 0;  // non-2xx answers and socket errors
    double cpuSeconds = 0;
};

std::optional<WrkRun> runWrk(const std::string& wrk, const bench::RunningMock& mock,
                             double seconds) {
    const fs::path out = mock.folder() / "wrk.out";
    const bench::ChildRun child =
        bench::runToEnd(wrk,
                        {"--threads", "2", "--connections", std::to_string(connections),
                         "--duration", std::to_string(static_cast<long>(seconds + 0.5)) + "s",
                         "--script", (mock.folder() / "first.lua").string(), mock.url()},
                        {}, out.string(), (mock.folder() / "wrk.err").string());
    const std::string text = readFile(out);
    if (child.exitCode != 0) return std::nullopt;
    WrkRun run;
    run.cpuSeconds = child.cpuSeconds;
    std::istringstream lines(text);
    std::string line;
    bool rate = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Requests/sec:") rate = static_cast<bool>(words >> run.requestsPerSecond);
        if (first == "Non-2xx") run.failed += std::stol(line.substr(line.rfind(':') + 1));
        if (first == "Socket") {
            // "Socket errors: connect 0, read 0, write 0, timeout 0"
            std::string piece = line.substr(line.find(':') + 1);
            std::istringstream parts(piece);
            std::string name, number;
            while (parts >> name >> number) run.failed += std::stol(number);
        }
    }
    if (!rate) return std::nullopt;
    return run;
}

void BM_LoadVsWrk(benchmark::State& state) {
    const double loadBefore = loadAverage();  // the runs below add their own threads
    const double seconds = fromEnvironment("DQ_BENCH_VS_WRK_SECONDS", 20);
    const std::optional<std::string> wrk = onPath("wrk");
    if (!wrk) {
        state.SkipWithError(
            "wrk is not installed: skipped (Debian's wrk; `source scripts/deps.sh; "
            "dq_install_missing bench`)");
        return;
    }
    const bench::RunningMock mock(benchPassword);
    if (mock.url().empty()) {
        state.SkipWithError("the mock did not start");
        return;
    }
    std::ofstream(mock.folder() / "first.yaml") << firstPageSuite;
    const std::optional<CapturedRequest> request = captureRequest(mock);
    if (!request || request->body.empty()) {
        state.SkipWithError("the client's request could not be captured");
        return;
    }
    if (!mockAnswersReplay(mock.url(), *request)) {
        state.SkipWithError("the mock does not answer the client's request sent again");
        return;
    }
    writeWrkScript(mock.folder() / "first.lua", *request);

    std::optional<WrkRun> baseline;
    LoadRun load;
    double wrkMockCpu = 0;
    double loadMockCpu = 0;
    for (auto _ : state) {
        const double before = mock.cpuSeconds();
        baseline = runWrk(*wrk, mock, seconds);
        const double between = mock.cpuSeconds();
        load = runLoad(mock, "max", seconds);
        wrkMockCpu = between - before;
        loadMockCpu = mock.cpuSeconds() - between;
        state.SetIterationTime(load.child.seconds);
    }
    if (!baseline || baseline->failed > 0) {
        state.SkipWithError(baseline ? "wrk had failed requests" : "wrk did not run");
        return;
    }
    if (const std::string fault = runFault(load); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    const double loadRate = load.report.at("achievedRate").get<double>();
    const auto completed = static_cast<double>(load.completed());
    const double wrkRequests = baseline->requestsPerSecond * seconds;
    state.counters["wrk_req/s"] = baseline->requestsPerSecond;
    state.counters["load_req/s"] = loadRate;
    state.counters["ratio"] = loadRate / baseline->requestsPerSecond;
    state.counters["load_cpu_ms/req"] = load.child.cpuSeconds * 1000 / completed;
    state.counters["wrk_cpu_ms/req"] = baseline->cpuSeconds * 1000 / wrkRequests;
    state.counters["mock_cpu_ms/req_wrk"] = wrkMockCpu * 1000 / wrkRequests;
    state.counters["mock_cpu_ms/req_load"] = loadMockCpu * 1000 / completed;
    // When the client and the mock share the cores, the ratio a CPU-bound run can reach: the
    // CPU time per request of wrk and the mock over that of the client and the mock.
    state.counters["cpu_bound_ratio"] = (baseline->cpuSeconds + wrkMockCpu) / wrkRequests /
                                        ((load.child.cpuSeconds + loadMockCpu) / completed);
    state.counters["request_bytes"] = static_cast<double>(request->body.size());
    state.counters["loadavg_before"] = loadBefore;
}

void BM_LoadScheduleAccuracy(benchmark::State& state) {
    const double loadBefore = loadAverage();  // the runs below add their own threads
    const double seconds = fromEnvironment("DQ_BENCH_SCHEDULE_SECONDS", 60);
    const double rate = fromEnvironment("DQ_BENCH_SCHEDULE_RATE", 1000);
    const bench::RunningMock mock(benchPassword);
    if (mock.url().empty()) {
        state.SkipWithError("the mock did not start");
        return;
    }
    LoadRun load;
    for (auto _ : state) {
        load = runLoad(mock, std::to_string(rate), seconds);
        state.SetIterationTime(load.child.seconds);
    }
    if (const std::string fault = runFault(load); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    const double achieved = load.report.at("achievedRate").get<double>();
    const double target = load.report.at("targetRate").get<double>();
    const auto late = load.iterations().at("lateStarts").get<double>();
    state.counters["target/s"] = target;
    state.counters["achieved/s"] = achieved;
    state.counters["achieved/target"] = achieved / target;
    state.counters["late_share"] = late / static_cast<double>(load.completed() + load.errors());
    state.counters["worst_late_ms"] =
        load.iterations().at("worstLatenessUs").get<double>() / 1000.0;
    state.counters["p99_ms"] =
        load.iterations().at("responseTimeUs").at("p99").get<double>() / 1000.0;
    state.counters["cpu_ms/req"] =
        load.child.cpuSeconds * 1000 / static_cast<double>(load.completed());
    state.counters["loadavg_before"] = loadBefore;
}

// VmRSS of a process in bytes; 0 when it is gone.
std::int64_t residentBytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

void BM_LoadMemoryFlat(benchmark::State& state) {
    const double loadBefore = loadAverage();  // the runs below add their own threads
    const double seconds = fromEnvironment("DQ_BENCH_MEMORY_SECONDS", 300);
    const double settle = fromEnvironment("DQ_BENCH_MEMORY_SETTLE_SECONDS", 30);
    const double rate = fromEnvironment("DQ_BENCH_MEMORY_RATE", 1000);
    const bench::RunningMock mock(benchPassword);
    if (mock.url().empty()) {
        state.SkipWithError("the mock did not start");
        return;
    }
    std::ofstream(mock.folder() / "first.yaml") << firstPageSuite;
    // (second, VmRSS) while the run lasts; the last samples before its reports are written.
    std::vector<std::pair<double, std::int64_t>> samples;
    for (auto _ : state) {
        samples.clear();
        const auto start = std::chrono::steady_clock::now();
        bench::BackgroundChild client(
            DQ_CLIENT_PATH, loadArguments(mock, mock.url(), std::to_string(rate), seconds, 32),
            clientEnvironment(mock), "/dev/null", (mock.folder() / "load.err").string());
        for (int second = 1; client.running(); ++second) {
            std::this_thread::sleep_until(start + std::chrono::seconds(second));
            const std::int64_t rss = residentBytes(client.pid());
            if (rss > 0 && second <= seconds) samples.emplace_back(second, rss);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    LoadRun load;
    const std::string text = readFile(mock.folder() / "load.json");
    load.report = nlohmann::json::parse(text, nullptr, false);
    if (load.report.is_discarded()) load.report = nlohmann::json();
    if (const std::string fault = runFault(load); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    const auto settled = std::find_if(samples.begin(), samples.end(),
                                      [&](const auto& sample) { return sample.first >= settle; });
    if (settled == samples.end()) {
        state.SkipWithError("the run ended before it settled");
        return;
    }
    std::int64_t peak = settled->second;
    for (auto it = settled; it != samples.end(); ++it) peak = std::max(peak, it->second);
    constexpr double mib = 1024.0 * 1024.0;
    state.counters["rss_settled_MiB"] = static_cast<double>(settled->second) / mib;
    state.counters["rss_end_MiB"] = static_cast<double>(samples.back().second) / mib;
    state.counters["growth_MiB"] =
        static_cast<double>(samples.back().second - settled->second) / mib;
    state.counters["peak_growth_MiB"] = static_cast<double>(peak - settled->second) / mib;
    state.counters["iterations"] = static_cast<double>(load.completed());
    state.counters["loadavg_before"] = loadBefore;
}

BENCHMARK(BM_LoadVsWrk)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LoadScheduleAccuracy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LoadMemoryFlat)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
