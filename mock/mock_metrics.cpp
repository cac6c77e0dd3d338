/*
 * Counts requests in atomics and writes them out, with the figures each fault rule keeps, as
 * Prometheus text. HttpServer calls countRequest from its request handlers while another may be
 * answering GET /metrics, so counting takes no lock. The rule figures live in the FaultPlan and
 * are asked for on each call of text.
 */
#include "mock/mock_metrics.h"

namespace mock {

void MockMetrics::countRequest(std::optional<dataquery::Operation> operation) {
    // The enumerator's value is the index, so it must stay below allOperations().size(); the slot
    // after those takes the requests without an operation.
    const std::size_t slot =
        operation ? static_cast<std::size_t>(*operation) : requests_.size() - 1;
    // Relaxed order is enough: the count stands alone, and no other data is published through it.
    requests_[slot].fetch_add(1, std::memory_order_relaxed);
}

std::string MockMetrics::text(const FaultPlan* faults) const {
    std::string out =
        "# HELP dataquery_mock_requests_total Requests to the service, by operation "
        "(\"unreadable\" when none could be read).\n"
        "# TYPE dataquery_mock_requests_total counter\n";
    for (const auto operation : dataquery::allOperations()) {
        out.append("dataquery_mock_requests_total{operation=\"")
            .append(dataquery::operationInfo(operation).name)
            .append("\"} ")
            .append(std::to_string(requests_[static_cast<std::size_t>(operation)].load()))
            .append("\n");
    }
    out.append("dataquery_mock_requests_total{operation=\"unreadable\"} ")
        .append(std::to_string(requests_.back().load()))
        .append("\n");
    // Taken once, so the gauge and both tables below describe the same set of rules even when
    // SIGHUP replaces them meanwhile. Without a plan the gauge is 0 and the tables have their
    // headers but no rows.
    const auto counts = faults != nullptr ? faults->counts() : std::vector<FaultPlan::RuleCount>{};
    out.append(
           "# HELP dataquery_mock_fault_rules Fault rules in force (read again on SIGHUP).\n"
           "# TYPE dataquery_mock_fault_rules gauge\n"
           "dataquery_mock_fault_rules ")
        .append(std::to_string(counts.size()))
        .append("\n");
    // Labels are the rule's number and its action's name: no text from outside.
    const auto rows = [&](const char* name, const char* help, auto value) {
        out.append("# HELP ").append(name).append(" ").append(help).append("\n");
        out.append("# TYPE ").append(name).append(" counter\n");
        for (const FaultPlan::RuleCount& count : counts) {
            out.append(name)
                .append("{rule=\"")
                .append(std::to_string(count.rule))
                .append("\",action=\"")
                .append(count.action)
                .append("\"} ")
                .append(std::to_string(value(count)))
                .append("\n");
        }
    };
    rows("dataquery_mock_fault_matches_total",
         "Requests that met each rule's match (operation, query, after), whether it acted or not.",
         [](const FaultPlan::RuleCount& count) { return count.matched; });
    rows("dataquery_mock_faults_total", "Faults each rule injected.",
         [](const FaultPlan::RuleCount& count) { return count.acted; });
    return out;
}

}  // namespace mock
