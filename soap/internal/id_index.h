// The id index of a response: every element with an unqualified id attribute, found
// by that id without regard to letter case; the first in document order wins.
// A flat open-addressing table, since large responses hold hundreds of thousands of ids.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "soap/remotable.h"

namespace soap {

class IdIndex {
public:
    struct Entry {
        std::string_view id;
        pugi::xml_node element;
        // The first record decoded from this element.
        std::shared_ptr<Remotable> decoded;
    };

    // Indexes the elements below and including `root`, without recursion.
    void build(pugi::xml_node root);
    void clear();
    // The entry of an id, or null.
    Entry* find(std::string_view id);

private:
    static std::uint64_t hash(std::string_view id);

    // A slot holds the upper half of the id's hash and the entry index + 1 (0: free),
    // so a probe rarely has to look at the entry or the document.
    static std::uint64_t slotOf(std::uint64_t h, std::size_t index) {
        return (h & 0xFFFFFFFF00000000ULL) | static_cast<std::uint32_t>(index + 1);
    }

    void insertHashed(std::size_t index);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> byNumber_[2];  // entry index + 1 (0: none), by form and number
    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
};

}  // namespace soap
