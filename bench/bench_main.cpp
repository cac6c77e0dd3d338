// The benchmarks' program: the service's types are registered and frozen once, before any
// benchmark runs, as the client program does at start-up.
#include <benchmark/benchmark.h>

#include "dataquery/registrations.h"
#include "soap/interface_registry.h"
#include "wsse/registration.h"

int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    soap::freezeRegistries();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
