// A large suite read one case at a time: the parser's events find where each case of a
// block-style `cases` list begins, and each case is then read as a text of its own (its
// lines and columns as in the file), so only one case's nodes are held at once. A suite
// this cannot split plainly (anchors, flow-style cases, several documents) is read whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace shell::suite {

struct CaseChunk {
    std::size_t begin = 0;  // the offset of the case's first key
    std::size_t end = 0;    // where its text ends (the next case's line, or the list's end)
    int line = 0;           // the line of its first key, from 0
    int column = 0;         // and its column, from 0
};

struct SuiteChunks {
    // The suite with its cases' text left out (their line breaks kept): the same places.
    std::string head;
    std::vector<CaseChunk> cases;
};

// None when the text is not a single block-style mapping whose `cases` is a block-style
// list of block-style mappings, or when it has an anchor.
std::optional<SuiteChunks> splitCases(const std::string& text);

// The case's text as a document of its own: the list's dash and the indent before it are
// spaces, so its keys keep their columns.
std::string caseText(const std::string& text, const CaseChunk& chunk);

}  // namespace shell::suite
