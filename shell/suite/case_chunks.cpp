/*
 * Cuts a suite's text where its cases begin, without building nodes for it. splitCases first turns
 * away texts whose offsets or references would not survive a cut, then lets the YAML parser send
 * its events to CaseFinder, which tracks the nesting depth and whether a key or a value comes
 * next, and notes each case's offset. What it finds is used only if nothing on the way cleared
 * plain_. caseText turns one chunk back into text, and needs the same text the chunks were taken
 * from.
 */
#include "shell/suite/case_chunks.h"

#include <sstream>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

namespace shell::suite {

namespace {

// Finds the cases' beginnings; gives up (plain_ false) at anything it cannot split plainly.
class CaseFinder : public YAML::EventHandler {
public:
    explicit CaseFinder(const std::string& text) : text_(text) {}

    void OnDocumentStart(const YAML::Mark&) override {
        if (++documents_ > 1) plain_ = false;
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { node(mark, false, false); }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override {
        plain_ = false;
        node(mark, false, false);
    }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  const std::string& value) override {
        // Must come before node(), which flips keyNext_: here it still says whether this scalar is
        // a key.
        if (depth_ == 1 && keyNext_) casesValueNext_ = value == "cases";
        node(mark, false, false);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value style) override {
        // Read before node(), which clears casesValueNext_ once the value has been reached.
        const bool casesList = depth_ == 1 && !keyNext_ && casesValueNext_;
        node(mark, false, style == YAML::EmitterStyle::Block);
        if (casesList) {
            // cases() treats the chunks as one unbroken run, so a second `cases` list is turned
            // down.
            if (style != YAML::EmitterStyle::Block || listSeen_) plain_ = false;
            inList_ = true;
            listSeen_ = true;
        }
        ++depth_;
    }
    void OnSequenceEnd() override { end(); }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value style) override {
        node(mark, true, style == YAML::EmitterStyle::Block);
        ++depth_;
        if (depth_ == 1) keyNext_ = true;
    }
    void OnMapEnd() override {
        // Depth 1 here means the suite's own mapping is closing: no key followed the list, so its
        // last case runs to the end of the text.
        if (depth_ == 1 && listEnded_ && !listEnd_) listEnd_ = text_.size();
        end();
    }

    bool plain() const { return plain_ && listSeen_ && listEnd_.has_value(); }
    std::vector<CaseChunk> cases() const {
        std::vector<CaseChunk> chunks = cases_;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            // For "cases:\n- name: a\n- name: b\n" the first keys stand at 9 and 19; the first
            // case ends at 17, where the second one's line starts, and the last at 27, the text's
            // end.
            chunks[i].end = i + 1 < chunks.size() ? lineStart(chunks[i + 1].begin) : *listEnd_;
        }
        return chunks;
    }
    std::size_t lineStart(std::size_t offset) const {
        // Searching from offset - 1 keeps a line break at `offset` itself from counting as the one
        // before it.
        const std::size_t before = offset == 0 ? std::string::npos : text_.rfind('\n', offset - 1);
        return before == std::string::npos ? 0 : before + 1;
    }

private:
    // A node begins at `mark` at the current depth.
    void node(const YAML::Mark& mark, bool map, bool block) {
        if (depth_ == 0 && (!map || !block)) plain_ = false;
        if (depth_ == 1) {
            if (listEnded_ && !listEnd_) listEnd_ = lineStart(static_cast<std::size_t>(mark.pos));
            if (!keyNext_) casesValueNext_ = false;
            keyNext_ = !keyNext_;
        }
        if (depth_ == 2 && inList_) {
            if (!map || !block || !dashBefore(mark)) plain_ = false;
            cases_.push_back({static_cast<std::size_t>(mark.pos), 0, mark.line, mark.column});
        }
    }
    void end() {
        --depth_;
        // Depth 1 is reached only when the list itself closes, since nodes within a case end at
        // depth 2 or more.
        if (depth_ == 1 && inList_) {
            inList_ = false;
            listEnded_ = true;
        }
    }
    // Whether only the list's dash and blanks stand before the case's first key on its line.
    bool dashBefore(const YAML::Mark& mark) const {
        const auto at = static_cast<std::size_t>(mark.pos);
        if (mark.pos < 0 || at > text_.size()) return false;
        const std::size_t start = lineStart(at);
        if (at - start != static_cast<std::size_t>(mark.column)) return false;
        bool dash = false;
        for (std::size_t i = start; i < at; ++i) {
            if (text_[i] == '-') {
                dash = true;
            } else if (text_[i] != ' ') {
                return false;
            }
        }
        // With the dash on a line of its own above the key this is false: the cut starts at the
        // key's line and would leave the dash in the head.
        return dash;
    }

    const std::string& text_;
    int documents_ = 0;
    int depth_ = 0;
    bool keyNext_ = true;          // in the suite's mapping: the next node is a key
    bool casesValueNext_ = false;  // the next node is the value of `cases`
    bool inList_ = false;
    bool listSeen_ = false;
    bool listEnded_ = false;
    std::optional<std::size_t> listEnd_;
    bool plain_ = true;
    std::vector<CaseChunk> cases_;
};

}  // namespace

std::optional<SuiteChunks> splitCases(const std::string& text) {
    // Anchors may reach from case to case; a byte-order mark or UTF-16 moves the offsets.
    if (text.find('&') != std::string::npos || text.find('\0') != std::string::npos ||
        text.rfind("\xEF\xBB\xBF", 0) == 0) {
        return std::nullopt;
    }
    std::istringstream in(text);
    CaseFinder finder(text);
    try {
        YAML::Parser parser(in);
        while (parser.HandleNextDocument(finder)) {
        }
    } catch (const YAML::Exception&) {
        return std::nullopt;  // read whole, it is told with its place
    }
    if (!finder.plain()) return std::nullopt;
    SuiteChunks chunks;
    chunks.cases = finder.cases();
    if (chunks.cases.empty()) return std::nullopt;
    const std::size_t from = finder.lineStart(chunks.cases.front().begin);
    const std::size_t to = chunks.cases.back().end;
    chunks.head = text.substr(0, from);
    for (std::size_t i = from; i < to; ++i) {
        // Line breaks alone stand in for the cases, so a key after the list keeps its line number
        // in the head.
        if (text[i] == '\n') chunks.head += '\n';
    }
    chunks.head.append(text, to, std::string::npos);
    return chunks;
}

std::string caseText(const std::string& text, const CaseChunk& chunk) {
    std::string piece(static_cast<std::size_t>(chunk.column), ' ');
    piece.append(text, chunk.begin, chunk.end - chunk.begin);
    return piece;
}

}  // namespace shell::suite
