/*
 * Dumps JSON values so that separately written pieces line up once joined. Both the key-ordered
 * and the insertion-ordered type go through one template, so their layout and handling of broken
 * UTF-8 cannot differ.
 */
#include "shell/app/json_output.h"

namespace shell {

namespace {

template <class Json>
std::string dumped(const Json& value, int level) {
    std::string text = value.dump(jsonIndentWidth, ' ', false, Json::error_handler_t::replace);
    if (level == 0) return text;
    // A line break is never inside a JSON string (it is escaped there): each one starts a
    // line of the value.
    const std::string indent = jsonIndent(level);
    std::string shifted;
    shifted.reserve(text.size());
    for (const char c : text) {
        shifted += c;
        // The first line gets no indent, as the caller has already placed it. At level 2, each
        // later line moves four spaces right.
        if (c == '\n') shifted += indent;
    }
    return shifted;
}

}  // namespace

std::string jsonIndent(int level) {
    std::string indent(static_cast<std::size_t>(level * jsonIndentWidth), ' ');
    return indent;
}

std::string jsonText(const nlohmann::ordered_json& value, int level) {
    return dumped(value, level);
}

std::string jsonText(const nlohmann::json& value, int level) {
    return dumped(value, level);
}

std::string jsonMembers(const nlohmann::ordered_json& object, int level) {
    std::string text;
    for (const auto& [key, value] : object.items()) {
        // Text is empty only before the first member, so no comma leads or trails.
        if (!text.empty()) text += ",\n";
        // Dumping the key as a JSON string quotes and escapes it.
        text += jsonIndent(level) + jsonText(nlohmann::ordered_json(key)) + ": " +
                jsonText(value, level);
    }
    return text;
}

std::string jsonDocument(const nlohmann::ordered_json& document) {
    return jsonText(document) + "\n";
}

std::string jsonDocument(const nlohmann::json& document) {
    return jsonText(document) + "\n";
}

}  // namespace shell
