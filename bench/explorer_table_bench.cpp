// How soon the rows of a large `first` result appear in the explorer's table, against the
// time the decode alone takes, and how much memory the table adds to the decoded result. The
// wait counted is the user's: the worker's capture of the exchange for the Raw tab (masking
// the password, spooling a long body) as well as the decode and the table.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QTableView>

#include <chrono>
#include <map>

#include "dataquery/contract.h"
#include "dataquery/registrations.h"
#include "shell/explorer/explorer_window.h"
#include "shell/explorer/raw_capture.h"
#include "shell/explorer/result_table_model.h"
#include "shell/explorer_parts.h"
#include "soap/interface_registry.h"
#include "soap/response_reader.h"
#include "support/response_generator.h"
#include "wsse/registration.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes the heap hands out now (Qt's and pugixml's allocations included).
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

const std::string& response(int rows, int columns) {
    static std::map<std::pair<int, int>, std::string> cache;
    auto& text = cache[{rows, columns}];
    if (text.empty()) text = testsupport::generateFirstResponse(rows, columns);
    return text;
}

std::shared_ptr<soap::Remotable> decode(const std::string& text) {
    soap::ResponseReader reader(
        soap::typeRegistry(), soap::interfaceRegistry(), dataquery::DataQueryService::interfaceInfo,
        dataquery::DataQueryService::operation(dataquery::Operation::first));
    return reader.read(text);
}

// What the worker does with the response as it arrives and when the call ends: the trace hook
// hands it to the Raw capture in libcurl's pieces, which masks and spools it.
std::shared_ptr<const shell::RawExchange> captureRaw(const std::string& text) {
    const shell::Redactor redactor = shell::Redactor::ofSecrets({"Bench-Password-1"});
    shell::ExchangeCapture capture(redactor, shell::RawExchange::keeping());
    capture.onEvent(soap::TraceEvent::ResponseHead,
                    "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n\r\n");
    constexpr std::size_t piece = 16 * 1024;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        capture.onEvent(soap::TraceEvent::ResponseBody, std::string_view(text).substr(at, piece));
    }
    return std::make_shared<shell::RawExchange>(shell::RawExchange::of(capture.finish(), redactor));
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_DecodeOnly(benchmark::State& state) {
    const std::string& text =
        response(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(decode(text));
}

// Decode, then the window takes the record in as it takes a finished call, and the table
// paints its first screen of rows.
void BM_DecodeAndShowRows(benchmark::State& state) {
    const std::string& text =
        response(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double decodeSeconds = 0;
    double rawSeconds = 0;
    double tableSeconds = 0;
    double decodedBytes = 0;
    double tableBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // A window already on show: its backing store is not the table's.
            shell::ExplorerWindow window(shell::ProgramSettings{});
            window.show();
            QApplication::processEvents();
            const double before = heapInUse();
            state.ResumeTiming();

            const auto start = Clock::now();
            auto record = std::make_shared<shell::CallRecord>();
            record->raw = captureRaw(text);
            const auto captured = Clock::now();
            record->result = decode(text);
            const auto decoded = Clock::now();
            const double afterDecode = heapInUse();
            record->outcome = shell::CallRecord::Outcome::result;
            window.ended(record);
            shelltest::rowsViewOf(window)->viewport()->repaint();
            const auto shown = Clock::now();

            state.PauseTiming();
            rawSeconds += seconds(captured - start);
            decodeSeconds += seconds(decoded - captured);
            tableSeconds += seconds(shown - decoded);
            decodedBytes += afterDecode - before;
            tableBytes += heapInUse() - afterDecode;
            if (shelltest::rowsModelOf(window)->rowCount() != state.range(0))
                state.SkipWithError("rows missing");
        }
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["decode_ms"] = decodeSeconds / n * 1000;
    state.counters["raw_ms"] = rawSeconds / n * 1000;
    state.counters["table_ms"] = tableSeconds / n * 1000;
    state.counters["shown/decode"] = (rawSeconds + decodeSeconds + tableSeconds) / decodeSeconds;
    state.counters["decoded_MB"] = decodedBytes / n / (1024 * 1024);
    state.counters["table_MB"] = tableBytes / n / (1024 * 1024);
    state.counters["table/decoded"] = tableBytes / decodedBytes;
}

BENCHMARK(BM_DecodeOnly)->Args({20000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndShowRows)->Args({20000, 20})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    soap::freezeRegistries();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
