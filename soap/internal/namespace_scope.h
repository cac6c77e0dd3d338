// The namespace bindings in force while a document streams past: each element's xmlns
// declarations are pushed at its start and dropped at its end. The texts are copied into
// one buffer, so a document of many elements declaring the same prefixes allocates nothing
// once it has warmed up.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "soap/internal/xml_push_parser.h"

namespace soap {

class NamespaceScope {
public:
    // The declarations among an element's attributes become visible; pair with leave().
    void enter(std::span<const XmlPushParser::Attribute> attributes);
    void leave();
    // The namespace a prefix stands for (empty prefix: the default one); empty when unbound.
    std::string_view resolve(std::string_view prefix) const;
    // Every binding in force, each prefix once, so that a part of the document read again
    // later can be read in the scope it had.
    using Bindings = std::vector<std::pair<std::string, std::string>>;  // prefix, namespace
    Bindings inForce() const;
    // Enters a scope that binds what inForce() gave; pair with leave().
    void enter(const Bindings& bindings);

private:
    struct Binding {
        std::size_t prefixAt, prefixSize, uriAt, uriSize;
    };
    std::string_view prefixOf(const Binding& b) const {
        return {text_.data() + b.prefixAt, b.prefixSize};
    }
    std::string_view uriOf(const Binding& b) const { return {text_.data() + b.uriAt, b.uriSize}; }

    std::string text_;
    std::vector<Binding> bindings_;
    // Per open element: how many bindings and how much text there were before it.
    struct Mark {
        std::size_t bindings, text;
    };
    std::vector<Mark> marks_;
};

}  // namespace soap
