// How the program writes JSON, whatever it writes (a call's result, a run's report, a
// comparison): two spaces a level, a text that is no valid UTF-8 (the peer's) with U+FFFD
// for each broken sequence rather than an error, and a line break after a whole document.
// A document written in pieces (records, cases) is put together from jsonText() and
// jsonMembers() at their levels, so it reads as if it had been dumped whole.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace shell {

inline constexpr int jsonIndentWidth = 2;

// The value as JSON text, its lines after the first indented `level` levels deeper, so it
// can stand at that level of a document written in pieces.
std::string jsonText(const nlohmann::ordered_json& value, int level = 0);
std::string jsonText(const nlohmann::json& value, int level = 0);

// The members of an object without its braces, each on a line of its own at `level`,
// separated by commas: the part of an object written before the members that follow it.
std::string jsonMembers(const nlohmann::ordered_json& object, int level);

// `level` levels of indentation.
std::string jsonIndent(int level);

// A whole document: its text and a line break.
std::string jsonDocument(const nlohmann::ordered_json& document);
std::string jsonDocument(const nlohmann::json& document);

}  // namespace shell
