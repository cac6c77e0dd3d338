// The run as one JSON document: the counts, then per suite file its counts and its cases
// (name, status, time, slow, failures, and the masked exchange of a case that did not pass).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/suite/suite_sections.h"

namespace shell::suite {

class JsonReport {
public:
    explicit JsonReport(const std::vector<Suite>& suites) : sections_(suites) {}

    void add(const CaseReport& report);
    template <typename Out>
    void write(const RunTotals& totals, Out out);

private:
    static nlohmann::ordered_json counts(const RunTotals& totals);
    static std::string dumped(const nlohmann::ordered_json& json);

    SuiteSections sections_;
};

template <typename Out>
void JsonReport::write(const RunTotals& totals, Out out) {
    std::string head = dumped(counts(totals));
    head.pop_back();  // the closing brace: the suites follow
    out(head + ",\"suites\":[\n");
    bool first = true;
    for (const auto& section : sections_.all()) {
        nlohmann::ordered_json part{{"name", section->name}, {"file", section->file}};
        part.update(counts(section->totals));
        std::string text = dumped(part);
        text.pop_back();
        out((first ? "" : ",\n") + text + ",\"cases\":[\n");
        section->cases.copyTo(out);
        out("]}");
        first = false;
    }
    out("\n]}\n");
}

}  // namespace shell::suite
