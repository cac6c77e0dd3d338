// Reading a suite file (YAML). Everything is checked before anything is called: broken
// YAML, a suite that aliases would expand past its bounds, an unknown key, a value of the
// wrong type, two cases of one name, a call no `call` command would take (each data row's
// included, every row of a data file read for it), a variable no earlier case saves. The
// error names the place as FILE:LINE:COLUMN (a data file's row as FILE:LINE).
#pragma once

#include <stdexcept>
#include <string>

#include "shell/suite/suite_model.h"

namespace shell::suite {

class SuiteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A suite file larger than this is refused unread.
inline constexpr std::size_t maxSuiteFileBytes = std::size_t{16} * 1024 * 1024;

Suite loadSuite(const std::string& path);
// The same for a text; `path` names it in messages and is where each-file paths start.
Suite parseSuite(const std::string& text, const std::string& path);

}  // namespace shell::suite
