// A call written as a suite case, for "Save as case..." in the explorer's history: the
// operation, its arguments and what its result showed as expectations. The text is the same
// for the same call and result (a fixed key order, no time, no host), so a suite kept in
// version control changes only where its cases do.
#pragma once

#include <optional>
#include <string>

#include "dataquery/call.h"
#include "soap/remotable.h"

namespace shell::suite {

// Past this many rows a saved case expects the row count, not each key.
inline constexpr std::size_t maxSavedKeys = 100;

// What the call came to, as far as a case can expect it.
struct CallOutcome {
    const soap::Remotable* result = nullptr;  // the result, when the call returned one
    std::optional<std::string> fault;         // the fault's text, when it ended in one
};

// The case's lines, "  - name: ..." first, each ending in a line break.
std::string caseText(const std::string& name, const dataquery::Call& call,
                     const CallOutcome& outcome);

// A name for the call's case not yet used in the suite's text: "first KTRVItemBrowser",
// then "first KTRVItemBrowser (2)" and so on.
std::string newCaseName(const std::string& suiteText, const dataquery::Call& call);

// The suite's text with the case at its end; an empty text starts a suite named `suiteName`.
std::string withCase(const std::string& suiteText, const std::string& suiteName,
                     const std::string& caseLines);

// A text as a YAML double-quoted scalar.
std::string yamlQuoted(const std::string& text);

}  // namespace shell::suite
