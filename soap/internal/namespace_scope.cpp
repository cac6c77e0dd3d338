/*
 * Keeps the prefixes declared by open elements as a stack, with prefix and namespace texts laid
 * end to end in one string. Entering records both stack sizes before adding anything, so leaving
 * is a truncation back to them and every enter needs its leave. Lookup runs from the newest
 * binding, and a snapshot of the visible bindings can be entered again as one scope.
 */
#include "soap/internal/namespace_scope.h"

namespace soap {

namespace {
constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";
}  // namespace

void NamespaceScope::enter(std::span<const XmlPushParser::Attribute> attributes) {
    marks_.push_back({bindings_.size(), text_.size()});
    for (const XmlPushParser::Attribute& a : attributes) {
        const std::string_view name = a.name;
        if (!name.starts_with("xmlns") || (name.size() > 5 && name[5] != ':')) continue;
        const std::string_view prefix = name.size() > 5 ? name.substr(6) : std::string_view{};
        // Offsets stay right when text_ reallocates; pointers would not. With text_ empty,
        // xmlns:a="urn:x" gives prefix 0+1 and namespace 1+5, and the next binding starts at 6.
        Binding b{text_.size(), prefix.size(), text_.size() + prefix.size(), a.value.size()};
        text_.append(prefix);
        text_.append(a.value);
        bindings_.push_back(b);
    }
}

void NamespaceScope::leave() {
    bindings_.resize(marks_.back().bindings);
    text_.resize(marks_.back().text);
    marks_.pop_back();
}

std::string_view NamespaceScope::resolve(std::string_view prefix) const {
    if (prefix == "xml") return xmlNamespace;
    for (std::size_t i = bindings_.size(); i-- > 0;) {  // innermost first
        if (prefixOf(bindings_[i]) == prefix) return uriOf(bindings_[i]);
    }
    // The views returned above point into text_, so they hold only until the next enter() or
    // leave().
    return {};
}

NamespaceScope::Bindings NamespaceScope::inForce() const {
    Bindings bindings;
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
        bool shadowed = false;
        for (auto inner = bindings_.rbegin(); inner != b && !shadowed; ++inner) {
            shadowed = prefixOf(*inner) == prefixOf(*b);
        }
        // Copies the texts, so the result outlives the scope. As each prefix appears once, the
        // innermost-first order does not matter when it is entered again.
        if (!shadowed) bindings.emplace_back(prefixOf(*b), uriOf(*b));
    }
    return bindings;
}

void NamespaceScope::enter(const Bindings& bindings) {
    marks_.push_back({bindings_.size(), text_.size()});
    for (const auto& [prefix, uri] : bindings) {
        bindings_.push_back(
            {text_.size(), prefix.size(), text_.size() + prefix.size(), uri.size()});
        text_.append(prefix);
        text_.append(uri);
    }
}

}  // namespace soap
