// The mock program under load: concurrent clients each calling `first` (10 rows of the
// sample item browser) over loopback, with a new connection per request (as simple load
// tools and many SOAP stacks call) or one kept-alive connection per client. Every answer
// must be the exact bytes of the first one, which is checked to decode into the 10 rows.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "dataquery/contract.h"
#include "mock_running.h"
#include "soap/message_encoder.h"
#include "soap/response_reader.h"
#include "wsse/security.h"

namespace {

using dataquery::DataQueryService;
using dataquery::Operation;

// Each client gets an equal share by integer division: 4 clients make 800 calls each, 32 clients
// make 100. A client count that does not divide 3200 would lose the remainder.
constexpr int totalRequests = 3200;
constexpr std::int32_t pageRows = 10;
const std::string benchUser = "admin";
const std::string benchPassword = "load-bench-only-3";

// The kernel's count of connections dropped because a listen queue was full.
long listenOverflows() {
    // The file comes in pairs of lines with the same prefix, first the names and then the values,
    // so a counter is found by its position. The count covers every listening socket of the
    // network namespace since it was set up, so only the difference between two readings is of
    // use. An unreadable file or a missing name gives 0.
    std::ifstream in("/proc/net/netstat");
    std::string names, values;
    while (std::getline(in, names) && std::getline(in, values)) {
        if (!names.starts_with("TcpExt:")) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value) {
            if (name == "ListenOverflows") return std::stol(value);
        }
    }
    return 0;
}

// Encoded once and sent unchanged by every client, so building the request and its security header
// is no part of the measured time. The header array and the context hold plain pointers, so what
// they point to must live until buildRequest returns.
std::string firstRequest() {
    const auto security = wsse::makeUsernameTokenHeader(benchUser, benchPassword);
    dataquery::DataQueryParams params;
    soap::SoapHeader* headers[] = {security.get()};
    soap::CallContext context{{std::string_view("KTRVItemBrowser"), &params, pageRows, false},
                              nullptr};
    return soap::MessageEncoder().buildRequest(DataQueryService::interfaceInfo,
                                               DataQueryService::operation(Operation::first),
                                               context, headers);
}

// Takes its own copy of the body, so the caller's bytes stay as received for the later
// comparisons. A body that cannot be read, a result of another type, an unsuccessful one or any
// row count but 10 gives false.
bool isTheExpectedPage(std::string body) {
    std::shared_ptr<soap::Remotable> read;
    try {
        read = soap::ResponseReader(soap::typeRegistry(), soap::interfaceRegistry(),
                                    DataQueryService::interfaceInfo,
                                    DataQueryService::operation(Operation::first))
                   .read(body);
    } catch (const std::exception&) {
        return false;
    }
    const auto* result = dynamic_cast<const dataquery::DataQueryResult*>(read.get());
    return result != nullptr && result->successful &&
           result->rows.size() == static_cast<std::size_t>(pageRows);
}

// libcurl may hand over one body in several pieces, hence the append. Returning anything but the
// full byte count would make it abort the transfer.
size_t intoString(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One client: its own handle (and so its own connection when kept alive).
class Client {
public:
    // libcurl keeps only the pointer to the request's bytes, so the request must outlive the
    // client. It also holds the address of body_, which is one reason why a client cannot be
    // copied.
    Client(const std::string& url, const std::string& request, bool keepAlive)
        : curl_(curl_easy_init()) {
        headers_ = curl_slist_append(headers_, "Content-Type: text/xml; charset=utf-8");
        headers_ = curl_slist_append(headers_, "SOAPAction: \"\"");
        // A header name without a value removes the header: libcurl would otherwise add Expect to
        // larger POSTs and wait for the server's go-ahead, which would distort the latencies.
        headers_ = curl_slist_append(headers_, "Expect:");
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        // Clients run in many threads, where libcurl must not use signals for its timeouts.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, intoString);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 10000L);
        // Without keep-alive libcurl closes the connection after each exchange.
        curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, keepAlive ? 0L : 1L);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() {
        // The handle refers to the header list, so it goes before the list is freed.
        curl_easy_cleanup(curl_);
        curl_slist_free_all(headers_);
    }

    // The answer's body, empty when the exchange failed or the status was not 200.
    const std::string& call() {
        // The callback only appends, so without this an answer would follow the one before it.
        body_.clear();
        long status = 0;
        if (curl_easy_perform(curl_) != CURLE_OK ||
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status != 200) {
            // Drops a partial body or an error page. The caller's expected page is not empty, so a
            // failed call counts as a wrong answer.
            body_.clear();
        }
        return body_;
    }

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string body_;
};

// Nearest rank in values already sorted in ascending order. With 3200 values, p = 0.99 gives
// 3167.01 + 0.5, cut to index 3167; with 32 values, p = 0.50 gives 15.5 + 0.5, index 16.
double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

void BM_MockLoad(benchmark::State& state) {
    // Done before any client thread exists, as the global setup is not thread-safe in every
    // libcurl.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const auto clients = static_cast<int>(state.range(0));
    const bool keepAlive = state.range(1) != 0;
    const bench::RunningMock mock(benchPassword);
    const std::string request = firstRequest();
    // The conditional yields a string of its own, so the answer is copied before the temporary
    // client that holds it is destroyed.
    const std::string expected =
        mock.url().empty() ? std::string() : Client(mock.url(), request, false).call();
    if (!isTheExpectedPage(expected)) {
        state.SkipWithError(mock.url().empty()
                                ? "the mock did not start"
                                : "the mock's first answer is not the expected page");
        for (auto _ : state) {
        }
        return;
    }

    // Each client's first call apart from its others: with keep-alive only the first one
    // opens a connection, and all clients start at once.
    std::vector<double> latenciesMs, firstCalls, laterCalls;
    long wrong = 0;
    double seconds = 0;
    // Both baselines are read after the reference call, so its cost stays out of the counters.
    const long dropsBefore = listenOverflows();
    const double cpuBefore = mock.cpuSeconds();
    for (auto _ : state) {
        // Sized before the threads start and not resized after, so each thread can fill its own
        // element without a lock.
        std::vector<std::vector<double>> perClient(static_cast<std::size_t>(clients));
        std::atomic<long> wrongAnswers{0};
        // The threads report ready once their handles are set up, then spin until go is set.
        // Thread creation thus stays out of the time, and the first calls come together as a
        // burst.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            // The client number is captured by value because the loop changes it; the rest is by
            // reference, which holds because all threads are joined before these locals go.
            threads.emplace_back([&, c] {
                Client client(mock.url(), request, keepAlive);
                auto& mine = perClient[static_cast<std::size_t>(c)];
                mine.reserve(totalRequests / clients);
                ++ready;
                while (!go) std::this_thread::yield();
                for (int i = 0; i < totalRequests / clients; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    // The comparison runs before the clock is read again, so each latency includes
                    // it.
                    const bool right = client.call() == expected;
                    mine.push_back(std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
                    if (!right) ++wrongAnswers;
                }
            });
        }
        while (ready < clients) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        go = true;
        for (auto& t : threads) t.join();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        wrong += wrongAnswers;
        for (const auto& mine : perClient) {
            latenciesMs.insert(latenciesMs.end(), mine.begin(), mine.end());
            // A client without calls has no first element to read.
            if (mine.empty()) continue;
            firstCalls.push_back(mine.front());
            laterCalls.insert(laterCalls.end(), mine.begin() + 1, mine.end());
        }
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    // Wrong and failed answers are counted here too; the error set at the end marks such a run.
    state.counters["req/s"] = static_cast<double>(latenciesMs.size()) / seconds;
    state.counters["p50_ms"] = percentile(latenciesMs, 0.50);
    state.counters["p99_ms"] = percentile(latenciesMs, 0.99);
    std::sort(firstCalls.begin(), firstCalls.end());
    std::sort(laterCalls.begin(), laterCalls.end());
    state.counters["first_call_p50_ms"] = percentile(firstCalls, 0.50);
    state.counters["later_calls_p99_ms"] = percentile(laterCalls, 0.99);
    state.counters["max_ms"] = latenciesMs.empty() ? 0 : latenciesMs.back();
    state.counters["listen_drops"] = static_cast<double>(listenOverflows() - dropsBefore);
    // The mock's own CPU time per answer, which bounds its throughput on this machine.
    state.counters["mock_cpu_ms/req"] =
        (mock.cpuSeconds() - cpuBefore) * 1000 / static_cast<double>(latenciesMs.size());
    state.counters["answer_bytes"] = static_cast<double>(expected.size());
    if (wrong > 0) {
        const std::string message = std::to_string(wrong) + " of " +
                                    std::to_string(latenciesMs.size()) +
                                    " answers were wrong or missing";
        state.SkipWithError(message.c_str());
    }
}

// Arguments: concurrent clients, keep-alive.
BENCHMARK(BM_MockLoad)
    ->ArgNames({"clients", "keepalive"})
    ->Args({4, 0})
    ->Args({32, 0})
    ->Args({4, 1})
    ->Args({32, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
