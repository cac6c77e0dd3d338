#include "shell/compare/outcome_facts.h"

#include <algorithm>

namespace shell {

namespace {

std::string flag(bool value) {
    return value ? "true" : "false";
}

const std::string* find(const Facts& facts, const std::string& name) {
    for (const auto& [each, value] : facts) {
        if (each == name) return &value;
    }
    return nullptr;
}

}  // namespace

Facts factsOf(const CallOutcome& outcome) {
    if (outcome.fault) {
        return {{"outcome", "fault"},
                {"fault code", outcome.fault->code},
                {"fault text", outcome.fault->text}};
    }
    const soap::Remotable* result = outcome.result.get();
    if (result == nullptr) return {{"outcome", "no result"}};
    if (const auto* rows = dynamic_cast<const dataquery::DataQueryResult*>(result)) {
        return {{"outcome", "rows"},
                {"successful", flag(rows->successful)},
                {"errorMessage", rows->errorMessage}};
    }
    if (const auto* count = dynamic_cast<const dataquery::DataQueryCountResult*>(result)) {
        return {{"outcome", "count"},
                {"successful", flag(count->successful)},
                {"errorMessage", count->errorMessage},
                {"rowCount", std::to_string(count->rowCount)}};
    }
    if (const auto* info = dynamic_cast<const dataquery::DataQueryBrowserInfo*>(result)) {
        Facts facts{{"outcome", "browser description"},
                    {"successful", flag(info->successful)},
                    {"errorMessage", info->errorMessage},
                    {"queryName", info->queryName}};
        // Filters by id: their order in the array is no part of what they mean.
        std::vector<const dataquery::DataQueryBrowserFilter*> filters;
        for (const auto& filter : info->filters) {
            if (filter) filters.push_back(filter.get());
        }
        std::stable_sort(filters.begin(), filters.end(),
                         [](const auto* a, const auto* b) { return a->id < b->id; });
        for (const auto* filter : filters) {
            const std::string name = "filter " + std::to_string(filter->id);
            facts.emplace_back(name + " caption", filter->caption);
            facts.emplace_back(name + " type", filter->type_);
            facts.emplace_back(name + " range", flag(filter->range));
            facts.emplace_back(name + " list", filter->list);
        }
        return facts;
    }
    return {{"outcome", "another record"}};
}

std::vector<FieldDifference> differingFacts(const Facts& left, const Facts& right) {
    std::vector<FieldDifference> found;
    const std::string none = "(none)";
    for (const auto& [name, value] : left) {
        const std::string* other = find(right, name);
        if (other == nullptr || *other != value) {
            found.push_back({name, value, other != nullptr ? *other : none});
        }
    }
    for (const auto& [name, value] : right) {
        if (find(left, name) == nullptr) found.push_back({name, none, value});
    }
    return found;
}

}  // namespace shell
