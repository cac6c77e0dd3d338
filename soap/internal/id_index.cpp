#include "soap/internal/id_index.h"

#include <bit>

#include "soap/xml_names.h"

namespace soap {

namespace {
// The next element in document order (parents before children).
pugi::xml_node nextElement(pugi::xml_node node, pugi::xml_node root) {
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
    for (char c : id) h = (h ^ static_cast<unsigned char>(xml::asciiLower(c))) * 1099511628211ULL;
    return h ^ (h >> 29);
}

void IdIndex::clear() {
    entries_.clear();
    slots_.clear();
    mask_ = 0;
}

void IdIndex::build(pugi::xml_node root) {
    clear();
    for (pugi::xml_node n = root; n; n = nextElement(n, root)) {
        if (n.type() != pugi::node_element) continue;
        if (pugi::xml_attribute id = n.attribute("id")) {
            entries_.push_back({id.value(), n, nullptr});
        }
    }
    if (entries_.empty()) return;
    slots_.assign(std::bit_ceil(entries_.size() * 2), 0);
    mask_ = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::uint64_t h = hash(entries_[i].id);
        const std::uint64_t slot = slotOf(h, i);
        for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
            if (slots_[s] == 0) {
                slots_[s] = slot;
                break;
            }
            const std::size_t other = static_cast<std::uint32_t>(slots_[s]) - 1;
            if ((slots_[s] >> 32) == (slot >> 32) &&
                xml::equalsIgnoreCase(entries_[other].id, entries_[i].id)) {
                break;  // a duplicate id: the first one stays
            }
        }
    }
}

IdIndex::Entry* IdIndex::find(std::string_view id) {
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
