// Counters of what the mock was asked and which faults it injected, served at /metrics in
// the Prometheus text format, so that a test or a person practising against the mock can see
// how often each rule acted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "dataquery/contract.h"
#include "mock/fault_plan.h"

namespace mock {

class MockMetrics {
public:
    // One request to the service, by its operation (none: it could not be read).
    void countRequest(std::optional<dataquery::Operation> operation);

    // The exposition: requests by operation, and each rule's matches and faults.
    std::string text(const FaultPlan* faults) const;

private:
    // One slot per operation, and a last one for requests that could not be read.
    std::array<std::atomic<std::uint64_t>, dataquery::allOperations().size() + 1> requests_{};
};

}  // namespace mock
