// The run as one JSON document: the counts, then per suite file its counts and its cases
// (name, status, time, slow, failures, and the masked exchange of a case that did not pass).
// Written as json_output.h writes every document; the cases wait in a spool until their
// suite's counts are known.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app/json_output.h"
#include "shell/suite/suite_sections.h"

namespace shell::suite {

class JsonReport {
public:
    explicit JsonReport(const std::vector<Suite>& suites) : sections_(suites) {}

    void add(const CaseReport& report);
    template <typename Out>
    void write(const RunTotals& totals, Out out);

private:
    // The document's levels: the run, its suites, a suite, its cases, a case.
    static constexpr int suiteLevel = 2;
    static constexpr int caseLevel = 4;

    static nlohmann::ordered_json counts(const RunTotals& totals);
    // The end of a list at `level`: "]" right after "[" when it is empty.
    static std::string listEnd(bool empty, int level);

    SuiteSections sections_;
};

template <typename Out>
void JsonReport::write(const RunTotals& totals, Out out) {
    out("{\n" + jsonMembers(counts(totals), 1) + ",\n" + jsonIndent(1) + "\"suites\": [");
    for (const auto& section : sections_.all()) {
        nlohmann::ordered_json part{{"name", section->name}, {"file", section->file}};
        part.update(counts(section->totals));
        out((section == sections_.all().front() ? "\n" : ",\n") + jsonIndent(suiteLevel) + "{\n" +
            jsonMembers(part, suiteLevel + 1) + ",\n" + jsonIndent(suiteLevel + 1) +
            "\"cases\": [");
        section->cases.copyTo(out);
        out(listEnd(section->totals.tests == 0, suiteLevel + 1) + "\n" + jsonIndent(suiteLevel) +
            "}");
    }
    out(listEnd(sections_.all().empty(), 1) + "\n}\n");
}

}  // namespace shell::suite
