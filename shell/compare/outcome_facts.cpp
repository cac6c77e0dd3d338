/*
 * Flattens a call's outcome into a list of name and text pairs, and compares two such lists by
 * name. factsOf answers a fault, a missing result or an unknown record at once; otherwise it puts
 * the status in front and lets addFacts walk the record's wire properties, going down into nested
 * records and lists with a growing name prefix. differingFacts knows nothing of records: it relies
 * on both sides building their names alike, which is why list items are named by key.
 */
#include "shell/compare/outcome_facts.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "soap/property_visitor.h"
#include "soap/scalar_text.h"
#include "soap/type_registry.h"

namespace shell {

namespace {

// The status's two facts lead on every result, under the names its records give them;
// the record's own properties of those names are not listed again.
constexpr std::string_view successfulFact = "successful";
constexpr std::string_view errorMessageFact = "errorMessage";
// An item of a list is known by its integer property of this name where it has one:
// the order of the list is no part of what its items mean.
constexpr std::string_view itemKey = "id";

// The first match, as a pointer into `facts` that holds until the list changes. Null tells a
// missing fact from one whose text is empty.
const std::string* find(const Facts& facts, const std::string& name) {
    for (const auto& [each, value] : facts) {
        if (each == name) return &value;
    }
    return nullptr;
}

// An absent text means the property is a record or a list, which addFacts takes up in its second
// pass; an empty text is a value.
std::optional<std::string> scalarText(const soap::PropertyInfo& property,
                                      const soap::Remotable& record) {
    return soap::visitValue(
        property, record,
        soap::Overloaded{
            [](std::int32_t v) -> std::optional<std::string> { return std::to_string(v); },
            [](bool v) -> std::optional<std::string> { return std::string(soap::booleanText(v)); },
            [](const std::string& v) -> std::optional<std::string> { return v; },
            [](const soap::Remotable*) -> std::optional<std::string> { return std::nullopt; },
            [](const soap::ArrayBase&) -> std::optional<std::string> { return std::nullopt; },
        });
}

// "filters" names its items "filter".
std::string itemName(std::string_view list) {
    if (list.size() > 1 && list.back() == 's') list.remove_suffix(1);
    return std::string(list);
}

struct KeyedItem {
    std::int64_t key;
    const soap::Remotable* record;
};

// The pointer leads into the registry's own list, so addFacts can recognise the property by its
// address.
const soap::WireProperty* keyProperty(const soap::Remotable& item) {
    for (const soap::WireProperty& property :
         soap::typeRegistry().wirePropertiesOf(item.typeInfo())) {
        // A property of this name that is not an integer is no key: the item then goes by its
        // place, and the property is listed like the others.
        if (property.wireName == itemKey && property.info->type->kind == soap::TypeKind::Integer) {
            return &property;
        }
    }
    return nullptr;
}

// The items by their key (by their place, counted from 1, where they have none).
std::vector<KeyedItem> keyedItems(const soap::ArrayBase& items) {
    std::vector<KeyedItem> keyed;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const soap::Remotable* item = items.get(i);
        // A null item is dropped but still takes up its place: without keys, a list of A, null, B
        // gives 1 and 3.
        if (item == nullptr) continue;
        const soap::WireProperty* key = keyProperty(*item);
        keyed.push_back({key != nullptr ? std::int64_t{key->info->getInteger(*item)}
                                        : static_cast<std::int64_t>(i + 1),
                         item});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const KeyedItem& a, const KeyedItem& b) { return a.key < b.key; });
    return keyed;
}

// Every property of the record but those `skip` names, prefixed: its scalars first in the
// order of the wire, then what its records and lists hold.
using Skip = std::function<bool(const soap::WireProperty&)>;

void addFacts(Facts& facts, const std::string& prefix, const soap::Remotable& record,
              const Skip& skip) {
    const auto& properties = soap::typeRegistry().wirePropertiesOf(record.typeInfo());
    for (const soap::WireProperty& property : properties) {
        if (skip(property)) continue;
        if (std::optional<std::string> text = scalarText(*property.info, record)) {
            facts.emplace_back(prefix + property.wireName, std::move(*text));
        }
    }
    for (const soap::WireProperty& property : properties) {
        if (skip(property) || property.info->type->isScalar()) continue;
        // `skip` speaks for this level only: a nested record's own "successful" is still a fact.
        const Skip keepAll = [](const soap::WireProperty&) { return false; };
        soap::visitValue(
            *property.info, record,
            soap::Overloaded{
                [](std::int32_t) {},
                [](bool) {},
                [](const std::string&) {},
                [&](const soap::Remotable* nested) {
                    // A null record adds nothing, so the facts of the other side's record show up
                    // against "(none)".
                    if (nested != nullptr) {
                        addFacts(facts, prefix + property.wireName + " ", *nested, keepAll);
                    }
                },
                [&](const soap::ArrayBase& items) {
                    for (const KeyedItem& item : keyedItems(items)) {
                        const soap::WireProperty* key = keyProperty(*item.record);
                        // The item of "filters" with id 7 gets the prefix "filter 7 ". Its key is
                        // already in that prefix and is left out by address; a null `key` matches
                        // no property, so an item known by its place keeps them all.
                        addFacts(facts,
                                 prefix + itemName(property.wireName) + " " +
                                     std::to_string(item.key) + " ",
                                 *item.record,
                                 [key](const soap::WireProperty& p) { return &p == key; });
                    }
                },
            });
    }
}

std::string kindOf(const dataquery::ResultStatus& status) {
    if (status.rows != nullptr) return "rows";
    if (status.count) return "count";
    return "browser description";
}

}  // namespace

Facts factsOf(const CallOutcome& outcome) {
    if (outcome.fault) {
        return {{"outcome", "fault"},
                {"fault code", outcome.fault->code},
                {"fault text", outcome.fault->text}};
    }
    if (outcome.result == nullptr) return {{"outcome", "no result"}};
    const std::optional<dataquery::ResultStatus> status = outcome.status();
    if (!status) return {{"outcome", "another record"}};
    Facts facts{{"outcome", kindOf(*status)},
                {std::string(successfulFact), std::string(soap::booleanText(status->successful))},
                {std::string(errorMessageFact), std::string(status->errorMessage)}};
    // The rows are compared row by row, not as facts.
    const soap::ArrayBase* rows = status->rows != nullptr ? &status->rows->rows : nullptr;
    // The list of rows is recognised by its address, not its name, so another list in the result
    // is still listed. The kind is tested first, so that getArray is asked only of lists.
    addFacts(facts, "", *outcome.result, [&](const soap::WireProperty& property) {
        return property.wireName == successfulFact || property.wireName == errorMessageFact ||
               (property.info->type->kind == soap::TypeKind::Array &&
                &property.info->getArray(*outcome.result) == rows);
    });
    return facts;
}

// Left {a: 1, b: 2} against right {b: 3, c: 4} gives a as 1 and "(none)", b as 2 and 3, c as
// "(none)" and 4. Presence is judged by the pointer from find, so a value that reads "(none)"
// still differs from a missing fact.
std::vector<FieldDifference> differingFacts(const Facts& left, const Facts& right) {
    std::vector<FieldDifference> found;
    const std::string none = "(none)";
    for (const auto& [name, value] : left) {
        const std::string* other = find(right, name);
        if (other == nullptr || *other != value) {
            found.push_back({name, value, other != nullptr ? *other : none});
        }
    }
    for (const auto& [name, value] : right) {
        if (find(left, name) == nullptr) found.push_back({name, none, value});
    }
    return found;
}

std::optional<SideFailure> failureOf(const CallOutcome& outcome) {
    if (outcome.fault) {
        return SideFailure{SideFailure::Kind::fault, outcome.fault->code, outcome.fault->text};
    }
    // An outcome without a status is no failure here; factsOf still tells it apart by its
    // "outcome" fact.
    const std::optional<dataquery::ResultStatus> status = outcome.status();
    if (status && !status->successful) {
        return SideFailure{SideFailure::Kind::unsuccessful, {}, std::string(status->errorMessage)};
    }
    return std::nullopt;
}

}  // namespace shell
