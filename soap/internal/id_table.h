// The ids of a response as they come: an element with an unqualified id attribute, found
// by that id without regard to letter case (the first in document order wins), and the
// references to ids not seen yet. Peers number their ids ("id0", "id1"... or "1", "2"...):
// those are found by their number in a plain array, the rest through a hash table, since
// large responses hold hundreds of thousands of ids.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "soap/remotable.h"

namespace soap {

// A numbered id ("id12" or "12", "id" in any letter case) as its form (0 plain, 1 "id") and
// number; none for any other id, and for a number written in more than one way.
std::optional<std::pair<int, std::uint32_t>> numberedId(std::string_view id);

class IdTable {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    struct Entry {
        std::uint32_t index = 0;    // of the entry itself
        std::uint32_t ordinal = 0;  // of the element that has the id; 0 while none was seen
        bool nil = false;           // the element says xsi:nil="true"
        bool open = false;          // its end has not come yet
        bool textKept = false;      // `text` holds its text (it held no element)
        const TypeInfo* wireClass = nullptr;  // the registered class its type names, if any
        // The first record decoded from the element.
        std::shared_ptr<Remotable> decoded;
        // References waiting for the element: a chain through the caller's list.
        std::uint32_t firstWaiting = none, lastWaiting = none;
        std::uint32_t recording = none;  // the kept events of the element, if kept
        std::uint32_t text = none;       // index into texts()
        std::uint32_t openFrame = none;  // where the stream decodes it while it is open
    };

    // The entry of an id, made when it is new. Entries never move.
    Entry& entry(std::string_view id);
    // The entry of an id, or null.
    Entry* find(std::string_view id);
    std::deque<Entry>& entries() { return entries_; }
    std::vector<std::string>& texts() { return texts_; }

private:
    std::string& lowered(std::string_view id);

    std::deque<Entry> entries_;
    std::vector<std::string> texts_;
    std::vector<std::uint32_t> byNumber_[2];  // entry index + 1 (0: none), by form and number
    std::unordered_map<std::string, std::uint32_t> others_;  // by the id in lower case
    std::string key_;
};

}  // namespace soap
