// dataquery-mock: a local DataQueryService to try the client against.
#include <malloc.h>
#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "dataquery/registrations.h"
#include "mock/browser_store.h"
#include "mock/http_server.h"
#include "mock/mock_options.h"
#include "mock/sample_data.h"
#include "mock/service.h"
#include "soap/interface_registry.h"
#include "wsse/registration.h"

namespace {

std::mutex logMutex;
constexpr int mockTrimThreshold = 32 << 20;

void logLine(const std::string& line) {
    // One write per line: standard error is unbuffered, so each piece would be a system
    // call of its own.
    const std::string text = "dataquery-mock: " + line + "\n";
    const std::lock_guard lock(logMutex);
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// On SIGHUP: the rule files read again; a file with a mistake leaves the rules in force.
void readFaultRulesAgain(const std::vector<mock::FaultSource>& sources, mock::FaultPlan& faults) {
    const bool anyFile = std::any_of(sources.begin(), sources.end(),
                                     [](const mock::FaultSource& source) { return source.isFile; });
    if (!anyFile) {
        logLine("SIGHUP: no --faults file to read again; the rules stay as they are");
        return;
    }
    try {
        std::vector<mock::FaultRule> rules = mock::readFaultSources(sources);
        const std::size_t count = rules.size();
        faults.replace(std::move(rules));
        logLine("SIGHUP: fault rules read again: " + std::to_string(count) +
                " rules, their counters from zero");
    } catch (const mock::FaultRuleError& e) {
        logLine(std::string("SIGHUP: the fault rules in force stay: ") + e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Each answer builds and frees a few hundred kilobytes. By default glibc gives such
    // memory back to the kernel after every answer (madvise, then a TLB flush on each
    // core), which took about a sixth of the mock's time under load; keep up to 32 MiB
    // free at the top of each heap instead.
    mallopt(M_TRIM_THRESHOLD, mockTrimThreshold);
    mock::MockOptions options;
    try {
        options = mock::parseMockOptions(std::vector<std::string>(argv + 1, argv + argc),
                                         std::getenv("DATAQUERY_MOCK_PASSWORD"));
    } catch (const mock::OptionsError& e) {
        std::cerr << "dataquery-mock: " << e.what() << "\n\n" << mock::mockUsage();
        return 2;
    }
    if (options.help) {
        std::cout << mock::mockUsage();
        return 0;
    }

    // SIGINT and SIGTERM (stop) and SIGHUP (read the fault rules again) are taken by one
    // thread; the others (httplib's workers included) inherit the blocked mask.
    sigset_t handledSignals;
    sigemptyset(&handledSignals);
    sigaddset(&handledSignals, SIGINT);
    sigaddset(&handledSignals, SIGTERM);
    sigaddset(&handledSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handledSignals, nullptr);
    // A client gone (or a connection the faults closed) must not end the mock.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        dataquery::registerDataQueryService();
        wsse::registerSecurityTypes();
        soap::freezeRegistries();
        std::filesystem::path dataFile;
        if (options.dataFile) {
            dataFile = *options.dataFile;
        } else {
            dataFile = mock::defaultSampleDatabasePath();
            if (!std::filesystem::exists(dataFile)) {
                logLine("creating the sample database " + dataFile.string());
            }
            mock::ensureSampleDatabase(dataFile);
        }
        mock::BrowserStore store(dataFile);
        mock::SecurityPolicy security;
        security.passwords = options.passwordType;
        mock::MockService service(store, {options.user, options.password}, std::move(security));
        const std::uint64_t seed = options.seed.value_or(std::random_device()());
        mock::FaultPlan faults(options.faults, seed);
        if (!options.faults.empty()) {
            logLine("faults on demand: " + std::to_string(options.faults.size()) +
                    " rules, --seed " + std::to_string(seed));
        }
        mock::HttpServer server(service, logLine, &faults, options.framing);
        server.bind(options.bind, options.port);

        std::atomic<bool> signalled = false;
        std::thread signalWaiter([&] {
            for (;;) {
                int signal = 0;
                sigwait(&handledSignals, &signal);
                if (signal == SIGHUP && !signalled) {
                    readFaultRulesAgain(options.faultSources, faults);
                    continue;
                }
                signalled = true;
                server.stop();
                return;
            }
        });
        logLine("data " + dataFile.string() + ", " + std::to_string(store.browsers().size()) +
                " browsers, user " + options.user);
        logLine("listening on " + server.endpointUrl());
        const bool served = server.run();
        // Wake the waiter when the server stopped on its own; it then stops (no SIGHUP).
        // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): the waiter only waits for this signal
        if (!signalled) pthread_kill(signalWaiter.native_handle(), SIGTERM);
        signalWaiter.join();
        logLine("stopped");
        return served ? 0 : 1;
    } catch (const std::exception& e) {
        logLine(std::string("cannot start: ") + e.what());
        return 1;
    }
}
