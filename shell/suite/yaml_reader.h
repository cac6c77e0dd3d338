// Reading a suite file's YAML: each node checked for the shape it must have, a failure told
// with the file, line and column, and a bound on the nodes visited (aliases followed again
// count each time), so a few lines of anchors cannot stand for billions of nodes.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include <yaml-cpp/yaml.h>
#include <nlohmann/json.hpp>

#include "shell/app/value_text.h"
#include "shell/suite/suite_file.h"

namespace shell::suite {

// Deeper nesting than this is refused before the YAML parser (which recurses) sees it.
constexpr int maxNesting = 64;
// Nodes visited, aliases followed again: a few lines of anchors cannot stand for billions.
constexpr std::size_t maxNodesVisited = 4'000'000;

class YamlReader {
public:
    explicit YamlReader(std::string path) : path_(std::move(path)) {}

    // A node with no place in the text (that of an empty file) is told by the file alone.
    [[noreturn]] void fail(const YAML::Mark& mark, const std::string& message) const {
        if (mark.is_null() || mark.line < 0) throw SuiteError(path_ + ": " + message);
        const Position at = position(mark);
        throw SuiteError(path_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                         ": " + message);
    }

    // Where a mark stands in the file, counted from 1.
    Position position(const YAML::Mark& mark) const {
        return {firstLine_ + mark.line + 1, mark.column + 1};
    }
    // The nodes that follow come from a text that begins at this line of the file (from 0).
    void setFirstLine(int line) { firstLine_ = line; }
    [[noreturn]] void fail(const YAML::Node& node, const std::string& message) const {
        fail(node.Mark(), message);
    }

    void visit(const YAML::Node& node) {
        if (++visited_ > maxNodesVisited) fail(node, "the suite is too large");
    }

    const YAML::Node& map(const YAML::Node& node, const std::string& what) {
        visit(node);
        if (!node.IsMap()) fail(node, what + " must be a mapping");
        return node;
    }
    const YAML::Node& sequence(const YAML::Node& node, const std::string& what) {
        visit(node);
        if (!node.IsSequence()) fail(node, what + " must be a list");
        return node;
    }
    std::string scalar(const YAML::Node& node, const std::string& what) {
        visit(node);
        if (!node.IsScalar()) fail(node, what + " must be a single value");
        return node.Scalar();
    }
    std::string text(const YAML::Node& node, const std::string& what) {
        std::string value = scalar(node, what);
        if (value.empty()) fail(node, what + " must not be empty");
        return value;
    }
    bool flag(const YAML::Node& node, const std::string& what) {
        const std::string value = scalar(node, what);
        if (value == "true") return true;
        if (value == "false") return false;
        fail(node, what + " must be true or false, not '" + value + "'");
    }
    std::int64_t integer(const YAML::Node& node, const std::string& what, std::int64_t least,
                         std::int64_t most) {
        const std::string value = scalar(node, what);
        const std::optional<std::int64_t> number = parseWholeNumber(value, least, most);
        if (!number) {
            fail(node, what + " must be a whole number from " + std::to_string(least) + " to " +
                           std::to_string(most) + ", not '" + value + "'");
        }
        return *number;
    }
    double number(const YAML::Node& node, const std::string& what) {
        const std::string value = scalar(node, what);
        double number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
            fail(node, what + " must be a number, not '" + value + "'");
        }
        return number;
    }
    // The keys of a mapping, each refused unless it is one of `known`.
    void checkKeys(const YAML::Node& node, std::initializer_list<std::string_view> known,
                   const std::string& where) {
        std::set<std::string> seen;
        for (const auto& entry : node) {
            const std::string key = scalar(entry.first, "a key");
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                std::string names;
                for (const std::string_view name : known) {
                    names += (names.empty() ? "" : ", ") + std::string(name);
                }
                std::string message = "unknown key '" + key + "' in ";
                message.append(where).append(" (known: ").append(names).append(")");
                fail(entry.first, message);
            }
            if (!seen.insert(key).second) fail(entry.first, "the key '" + key + "' is repeated");
        }
    }

    nlohmann::json json(const YAML::Node& node, int depth) {
        visit(node);
        if (depth > maxNesting) fail(node, "params are nested too deeply");
        if (node.IsMap()) {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& entry : node) {
                object[scalar(entry.first, "a key")] = json(entry.second, depth + 1);
            }
            return object;
        }
        if (node.IsSequence()) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& item : node) list.push_back(json(item, depth + 1));
            return list;
        }
        if (node.IsNull()) return nullptr;
        const std::string& value = node.Scalar();
        if (node.Tag() == "!") return value;  // quoted: a text whatever it holds
        if (value == "true") return true;
        if (value == "false") return false;
        if (const auto whole = parseWholeNumber(value, std::numeric_limits<std::int64_t>::min(),
                                                std::numeric_limits<std::int64_t>::max())) {
            return *whole;
        }
        return value;
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::size_t visited_ = 0;
    int firstLine_ = 0;
};

}  // namespace shell::suite
