/*
 * Keeps one entry per id while ids are still arriving, whether an element or a reference names it
 * first. entry() looks the id up and adds it only when find fails, filing it by number in an array
 * or in lower case in a hash map.
 */
#include "soap/internal/id_table.h"

#include <algorithm>

#include "soap/xml_names.h"

namespace soap {

namespace {
// Numbers far beyond the count of ids would make the arrays large: those are hashed.
constexpr std::size_t numberSlack = 1024;
}  // namespace

std::optional<std::pair<int, std::uint32_t>> numberedId(std::string_view id) {
    int form = 0;
    if (id.size() > 2 && xml::asciiLower(id[0]) == 'i' && xml::asciiLower(id[1]) == 'd') {
        form = 1;
        id.remove_prefix(2);
    }
    // One way of writing each number only, so two ids that differ are never the same number.
    if (id.empty() || id.size() > 9 || (id[0] == '0' && id.size() > 1)) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : id) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return std::pair{form, number};
}

// The result is the shared key_, overwritten by the next call.
std::string& IdTable::lowered(std::string_view id) {
    key_.assign(id);
    for (char& c : key_) c = xml::asciiLower(c);
    return key_;
}

IdTable::Entry* IdTable::find(std::string_view id) {
    if (const auto key = numberedId(id)) {
        const std::vector<std::uint32_t>& numbers = byNumber_[key->first];
        // A 0 here does not prove absence, because the limit in entry() grows with the table: 2000
        // is hashed while the table is empty, yet 2100 may stretch the array past it once there
        // are 300 entries.
        if (key->second < numbers.size() && numbers[key->second] != 0) {
            return &entries_[numbers[key->second] - 1];
        }
    }
    if (others_.empty()) return nullptr;
    const auto it = others_.find(lowered(id));
    return it == others_.end() ? nullptr : &entries_[it->second];
}

IdTable::Entry& IdTable::entry(std::string_view id) {
    if (Entry* found = find(id)) return *found;
    const auto index = static_cast<std::uint32_t>(entries_.size());
    const auto key = numberedId(id);
    if (key && key->second < entries_.size() * 4 + numberSlack) {
        std::vector<std::uint32_t>& numbers = byNumber_[key->first];
        if (numbers.size() <= key->second) {
            // Doubling keeps ids that count upwards from resizing the array each time.
            numbers.resize(std::max<std::size_t>(key->second + 1, numbers.size() * 2), 0);
        }
        numbers[key->second] = index + 1;
    } else {
        others_.emplace(lowered(id), index);
    }
    Entry& added = entries_.emplace_back();
    added.index = index;
    return added;
}

}  // namespace soap
