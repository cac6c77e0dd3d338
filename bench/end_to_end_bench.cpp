// The whole call path of the program: `dataquery-client call first` against a loopback
// peer that sends a large Axis-shaped response, printed as the table and as JSON to
// /dev/null, with both framings the peers use. Measured in the same run: the download
// alone (libcurl into memory) and a bare parse of the same bytes (as BM_ParseOnly does it),
// both in a fresh process like the program's and in this one (warm), so the counters say
// how far the program is from "download, then parse". The peer sends at full loopback speed
// or paced like a gigabit link, where the download alone is the time to beat.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "child_run.h"
#include "sample_responses.h"
#include "support/raw_http_server.h"

namespace {

using testsupport::RawHttpServer;

constexpr int rows = 20000;
constexpr int columns = 20;

enum Framing : int { ContentLength = 0, CloseDelimited = 1 };
enum Output : int { Table = 0, Json = 1 };

// Paced at `megabytesPerSecond` (0: as fast as loopback goes).
RawHttpServer::Reply replyFor(Framing framing, const std::string& body,
                              std::int64_t megabytesPerSecond) {
    // HTTP/1.0 without a length: the body ends when the peer closes the connection.
    RawHttpServer::Reply reply =
        framing == ContentLength
            ? RawHttpServer::ok(body)
            : RawHttpServer::Reply{
                  "HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n\r\n" + body, true};
    reply.paceBytesPerSecond = megabytesPerSecond * 1000000;
    return reply;
}

size_t intoString(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One POST over a new connection, the body kept in memory; seconds, or -1 on failure.
double downloadSeconds(const std::string& url, std::size_t expectedSize) {
    CURL* curl = curl_easy_init();
    std::string body;
    body.reserve(expectedSize);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "<r/>");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, intoString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const auto start = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(curl);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(curl);
    return rc == CURLE_OK && body.size() == expectedSize ? seconds : -1;
}

// BM_ParseOnly's work in this process: a copy of the bytes parsed in place with the
// default options. After the first time the DOM lands on memory already touched.
double warmParseSeconds(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    std::string copy = text;
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer_inplace(copy.data(), copy.size()));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same parse in a fresh process, as the program parses: seconds, or -1 on failure.
double freshParseSeconds(const std::filesystem::path& file, const std::filesystem::path& outFile) {
#ifdef DQ_PARSE_PROBE_PATH
    const bench::ChildRun run =
        bench::runToEnd(DQ_PARSE_PROBE_PATH, {file.string()}, {}, outFile.string());
    std::ifstream in(outFile);
    double seconds = -1;
    if (run.exitCode != 0 || !(in >> seconds)) return -1;
    return seconds;
#else
    (void)file;
    (void)outFile;
    return -1;
#endif
}

// A folder of its own: the response as a file, and settings, so no file of the user's is read.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dq-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void BM_CallFirstEndToEnd(benchmark::State& state) {
#ifndef DQ_CLIENT_PATH
    state.SkipWithError("built without the program (DQ_BUILD_SHELL=OFF)");
    for (auto _ : state) {
    }
#else
    const auto framing = static_cast<Framing>(state.range(0));
    const auto output = static_cast<Output>(state.range(1));
    const std::string& body = bench::firstResponse(rows, columns);
    RawHttpServer server({replyFor(framing, body, state.range(2))});
    const TemporaryFolder folder;
    const std::filesystem::path responseFile = folder.path() / "response.xml";
    std::ofstream(responseFile, std::ios::binary)
        .write(body.data(), static_cast<std::streamsize>(body.size()));
    std::vector<std::string> arguments{"call",       "first",     "--max", std::to_string(rows),
                                       "--endpoint", server.url()};
    if (output == Json) arguments.emplace_back("--json");
    // The peer ignores the password; the program only needs one.
    const std::vector<std::string> environment{"DATAQUERY_PASSWORD=bench-any",
                                               "XDG_CONFIG_HOME=" + folder.path().string(),
                                               "QT_QPA_PLATFORM=offscreen"};

    double programSeconds = 0, programCpu = 0, downloadTotal = 0, parseTotal = 0, warmTotal = 0;
    std::int64_t peakRss = 0, pageFaults = 0;
    for (auto _ : state) {
        const bench::ChildRun run = bench::runToEnd(DQ_CLIENT_PATH, arguments, environment);
        if (run.exitCode != 0) {
            const std::string message = "the program failed: exit " + std::to_string(run.exitCode);
            state.SkipWithError(message.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        programSeconds += run.seconds;
        programCpu += run.cpuSeconds;
        peakRss = std::max(peakRss, run.peakRssBytes);
        pageFaults += run.pageFaults;

        const double download = downloadSeconds(server.url(), body.size());
        if (download < 0) {
            state.SkipWithError("the download alone failed");
            break;
        }
        downloadTotal += download;
        const double parse = freshParseSeconds(responseFile, folder.path() / "probe.out");
        if (parse < 0) {
            state.SkipWithError("the bare parse in a fresh process failed");
            break;
        }
        parseTotal += parse;
        warmTotal += warmParseSeconds(body);
    }
    const auto n = static_cast<double>(state.iterations());
    if (n == 0) return;
    // On a shared machine the wall time waits for other work too; the CPU time and the
    // page faults (each a first touch of 4 KiB) say what the program itself did.
    state.counters["cpu_s"] = programCpu / n;
    state.counters["page_faults_k"] = static_cast<double>(pageFaults) / n / 1000;
    state.counters["download_s"] = downloadTotal / n;
    state.counters["parse_s"] = parseTotal / n;
    state.counters["warm_parse_s"] = warmTotal / n;
    state.counters["time/download"] = programSeconds / downloadTotal;
    state.counters["time/(download+parse)"] = programSeconds / (downloadTotal + parseTotal);
    state.counters["time/(download+warm_parse)"] = programSeconds / (downloadTotal + warmTotal);
    state.counters["peak_rss_MB"] = static_cast<double>(peakRss) / 1e6;
    state.counters["peak_rss/size"] =
        static_cast<double>(peakRss) / static_cast<double>(body.size());
    state.counters["size_MB"] = static_cast<double>(body.size()) / 1e6;
#endif
}

// Arguments: framing, output, pace in MB/s (0: loopback at full speed; 100: a gigabit link).
BENCHMARK(BM_CallFirstEndToEnd)
    ->ArgNames({"close", "json", "MBps"})
    ->ArgsProduct({{ContentLength, CloseDelimited}, {Table, Json}, {0, 100}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
