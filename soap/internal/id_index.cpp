/*
 * Builds a lookup from id to element in one walk over a finished tree, then answers find from it.
 * Entries are gathered first, in document order; each is then filed by number in an array or by
 * hash in slots_, and find repeats that choice. The ids are views into the document, which must
 * therefore outlive the index, and a pointer from find holds only until the next build or clear.
 */
#include "soap/internal/id_index.h"

#include <bit>

#include "soap/internal/id_table.h"
#include "soap/xml_names.h"

namespace soap {

namespace {
// The next element in document order (parents before children).
pugi::xml_node nextElement(pugi::xml_node node, pugi::xml_node root) {
    // Steps through nodes of every type, leaving build to filter them. Climbing stops at the root,
    // so the root's own siblings are never visited.
    if (pugi::xml_node child = node.first_child()) return child;
    while (node && node != root) {
        if (pugi::xml_node sibling = node.next_sibling()) return sibling;
        node = node.parent();
    }
    return {};
}
}  // namespace

std::uint64_t IdIndex::hash(std::string_view id) {
    std::uint64_t h = 14695981039346656037ULL;
    // Lower-casing here matches the case-blind comparison in insertHashed and find; otherwise
    // "Ref" and "ref" would probe from different slots.
    for (char c : id) h = (h ^ static_cast<unsigned char>(xml::asciiLower(c))) * 1099511628211ULL;
    // Folds high bits into the low ones, which alone pick the first slot.
    return h ^ (h >> 29);
}

void IdIndex::clear() {
    entries_.clear();
    for (auto& numbers : byNumber_) numbers.clear();
    slots_.clear();
    mask_ = 0;
}

void IdIndex::insertHashed(std::size_t index) {
    const std::uint64_t h = hash(entries_[index].id);
    const std::uint64_t slot = slotOf(h, index);
    for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
        if (slots_[s] == 0) {
            slots_[s] = slot;
            return;
        }
        const std::size_t other = static_cast<std::uint32_t>(slots_[s]) - 1;
        if ((slots_[s] >> 32) == (slot >> 32) &&
            xml::equalsIgnoreCase(entries_[other].id, entries_[index].id)) {
            return;  // a duplicate id: the first one stays
        }
    }
}

void IdIndex::build(pugi::xml_node root) {
    clear();
    for (pugi::xml_node n = root; n; n = nextElement(n, root)) {
        if (n.type() != pugi::node_element) continue;
        if (pugi::xml_attribute id = n.attribute("id")) {
            entries_.push_back({id.value(), n, nullptr});
        }
    }
    // Numbers far beyond the count of ids would make the arrays large: those are hashed.
    const std::size_t limit = entries_.size() * 4 + 1024;
    std::vector<std::size_t> hashed;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto key = numberedId(entries_[i].id);
        if (!key || key->second >= limit) {
            hashed.push_back(i);
            continue;
        }
        std::vector<std::uint32_t>& numbers = byNumber_[key->first];
        if (numbers.size() <= key->second) numbers.resize(key->second + 1, 0);
        // "id5" and "ID5" share form and number; testing for 0 keeps the earlier element.
        if (numbers[key->second] == 0) numbers[key->second] = static_cast<std::uint32_t>(i + 1);
    }
    if (hashed.empty()) return;
    // Five hashed ids get 16 slots and mask 15. At least half the slots stay free, so a probe for
    // an absent id reaches a 0 and ends.
    slots_.assign(std::bit_ceil(hashed.size() * 2), 0);
    mask_ = slots_.size() - 1;
    for (const std::size_t i : hashed) insertHashed(i);
}

IdIndex::Entry* IdIndex::find(std::string_view id) {
    if (const auto key = numberedId(id)) {
        const std::vector<std::uint32_t>& numbers = byNumber_[key->first];
        // Every number below the array's size went into the array when the index was built.
        if (key->second < numbers.size()) {
            const std::uint32_t at = numbers[key->second];
            return at == 0 ? nullptr : &entries_[at - 1];
        }
    }
    // With no table there is not even a slot 0 to probe.
    if (slots_.empty()) return nullptr;
    const std::uint64_t h = hash(id);
    for (std::size_t s = h & mask_; slots_[s] != 0; s = (s + 1) & mask_) {
        if ((slots_[s] >> 32) != (h >> 32)) continue;
        Entry& entry = entries_[static_cast<std::uint32_t>(slots_[s]) - 1];
        if (xml::equalsIgnoreCase(entry.id, id)) return &entry;
    }
    return nullptr;
}

}  // namespace soap
