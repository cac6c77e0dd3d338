#include "shell/app/result_size.h"

#include <string>
#include <vector>

#include "soap/property_visitor.h"

namespace shell {

std::int64_t expandedCells(const soap::Remotable& result, std::int64_t limit) {
    std::int64_t cells = 0;
    // Depth first, without recursion: records still to open, and arrays being walked. An
    // array item is opened right after it is counted, so both stacks stay as shallow as
    // the records nest, however many items there are.
    std::vector<const soap::Remotable*> records{&result};
    std::vector<std::pair<const soap::ArrayBase*, std::size_t>> arrays;
    while (cells <= limit && (!records.empty() || !arrays.empty())) {
        if (!records.empty()) {
            const soap::Remotable& record = *records.back();
            records.pop_back();
            soap::forEachProperty(record.typeInfo(), [&](const soap::PropertyInfo& p) {
                soap::visitValue(p, record,
                                 soap::Overloaded{
                                     [&](const soap::Remotable* nested) {
                                         if (nested == nullptr) return;
                                         ++cells;  // counted too, so no record nests unbounded
                                         records.push_back(nested);
                                     },
                                     [&](const soap::ArrayBase& items) {
                                         if (items.size() > 0) arrays.emplace_back(&items, 0);
                                     },
                                     [](const auto&) {},
                                 });
            });
            continue;
        }
        auto& [items, next] = arrays.back();
        ++cells;
        const soap::Remotable* item = items->get(next);
        if (++next == items->size()) arrays.pop_back();
        if (item != nullptr) records.push_back(item);
    }
    return cells;
}

void checkCellLimit(const soap::Remotable* result, std::int64_t maxCells) {
    if (result == nullptr || maxCells <= 0) return;
    if (expandedCells(*result, maxCells) > maxCells) {
        throw ResultTooLargeError("The result expands to more than " + std::to_string(maxCells) +
                                  " cells (rows times columns, shared rows counted each time); "
                                  "maxCells (--max-cells, 0: no limit) allows more");
    }
}

}  // namespace shell
