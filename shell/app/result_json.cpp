/*
 * Turns SOAP records into JSON in two ways: recordToJson builds a document in memory, while
 * writeJson sends indented text to a sink without building one for the whole record. Both take the
 * properties from the type registry, in its order, and let soap::visitValue pick the handler for
 * the value's type, recursing for nested records and arrays. A change to how one of them treats a
 * type belongs in the other too, or their outputs drift apart. faultToJson covers the outcome that
 * has no record.
 */
#include "shell/app/result_json.h"

#include "shell/app/json_output.h"
#include "soap/property_visitor.h"
#include "soap/scalar_text.h"
#include "soap/type_registry.h"

namespace shell {

nlohmann::ordered_json faultToJson(const FaultOutcome& fault) {
    nlohmann::ordered_json inner;
    inner["code"] = fault.code;
    inner["text"] = fault.text;
    // Left out when empty, so a reader of the JSON must not count on the key.
    if (!fault.detail.empty()) inner["detail"] = fault.detail;
    nlohmann::ordered_json document;
    document["fault"] = std::move(inner);
    return document;
}

nlohmann::ordered_json recordToJson(const soap::Remotable* record) {
    // Also reached from the recursion: a nested record or array item that is null becomes a JSON
    // null.
    if (record == nullptr) return nullptr;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const soap::WireProperty& property :
         soap::typeRegistry().wirePropertiesOf(record->typeInfo())) {
        object[property.wireName] =
            soap::visitValue(*property.info, *record,
                             soap::Overloaded{
                                 [](std::int32_t v) -> nlohmann::ordered_json { return v; },
                                 [](bool v) -> nlohmann::ordered_json { return v; },
                                 [](const std::string& v) -> nlohmann::ordered_json { return v; },
                                 [](const soap::Remotable* nested) { return recordToJson(nested); },
                                 [](const soap::ArrayBase& items) {
                                     nlohmann::ordered_json list = nlohmann::ordered_json::array();
                                     for (std::size_t i = 0; i < items.size(); ++i) {
                                         list.push_back(recordToJson(items.get(i)));
                                     }
                                     return list;
                                 },
                             });
    }
    return object;
}

namespace {

// Writes one record (or null) at an indentation level, buffering the text and handing
// it on in pieces. Records nest as deep as the contract's classes do, never deeper.
class JsonWriter {
public:
    explicit JsonWriter(const TextSink& out) : out_(out) {}
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // `level` is the indentation of the line the record starts on: the opening brace goes where
    // the text stands, the properties one level deeper, and the closing brace back at `level`.
    void record(const soap::Remotable* record, int level) {
        if (record == nullptr) {
            text_ += "null";
            return;
        }
        const auto& properties = soap::typeRegistry().wirePropertiesOf(record->typeInfo());
        if (properties.empty()) {
            text_ += "{}";
            return;
        }
        text_ += "{\n";
        for (std::size_t i = 0; i < properties.size(); ++i) {
            indent(level + 1);
            string(properties[i].wireName);
            text_ += ": ";
            value(*properties[i].info, *record, level + 1);
            // With two properties, the first is followed by a comma and a line break, the second
            // by the line break alone.
            text_ += i + 1 < properties.size() ? ",\n" : "\n";
        }
        indent(level);
        text_ += '}';
        // Checked as each record with properties closes, inner ones included, so a long array
        // leaves in pieces. The buffer can pass 64 KiB by the text added since the last check.
        if (text_.size() >= flushSize) flush();
    }

    void flush() {
        if (!text_.empty()) out_(text_);
        text_.clear();
    }

private:
    static constexpr std::size_t flushSize = std::size_t{64} * 1024;

    void value(const soap::PropertyInfo& p, const soap::Remotable& owner, int level) {
        soap::visitValue(p, owner,
                         soap::Overloaded{
                             [&](std::int32_t v) { text_ += std::to_string(v); },
                             [&](bool v) { text_ += soap::booleanText(v); },
                             [&](const std::string& v) { string(v); },
                             [&](const soap::Remotable* nested) { record(nested, level); },
                             [&](const soap::ArrayBase& items) { array(items, level); },
                         });
    }

    void array(const soap::ArrayBase& items, int level) {
        // Without this case an empty array would span two lines.
        if (items.size() == 0) {
            text_ += "[]";
            return;
        }
        text_ += "[\n";
        for (std::size_t i = 0; i < items.size(); ++i) {
            indent(level + 1);
            record(items.get(i), level + 1);
            text_ += i + 1 < items.size() ? ",\n" : "\n";
        }
        indent(level);
        text_ += ']';
    }

    void string(const std::string& text) { text_ += jsonText(nlohmann::ordered_json(text)); }

    void indent(int level) { text_ += jsonIndent(level); }

    // Only a reference is kept, so the sink must outlive the writer.
    const TextSink& out_;
    std::string text_;
};

}  // namespace

void writeJson(const soap::Remotable* record, const TextSink& out) {
    JsonWriter writer(out);
    writer.record(record, 0);
    // Must come before the final line break: left to the destructor, the buffered text would
    // follow it.
    writer.flush();
    out("\n");
}

}  // namespace shell
