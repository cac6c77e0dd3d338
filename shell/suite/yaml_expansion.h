// What a suite's YAML stands for once every alias is followed, counted from the parser's
// events before any node is built: each anchor's size is counted once and an alias adds
// it again, so a few lines of anchors that would expand to billions of nodes or gigabytes
// of text are refused in one pass over the text.
#pragma once

#include <cstddef>
#include <string>

namespace shell::suite {

// What a suite may stand for, aliases followed: its nodes and the bytes of its values.
inline constexpr std::size_t maxExpandedNodes = 4'000'000;
inline constexpr std::size_t maxExpandedBytes = std::size_t{64} * 1024 * 1024;

// Raises SuiteError (FILE:LINE:COLUMN of the alias that goes past a bound) when the text
// expands past either bound; says nothing of broken YAML, which the reading tells.
void checkExpansion(const std::string& text, const std::string& path);

}  // namespace shell::suite
