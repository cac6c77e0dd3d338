// The readable form of a call's result: what `call` prints without --json.
#pragma once

#include <string>
#include <vector>

#include "dataquery/records.h"

namespace shell {

// Left-aligned columns under a header line, two spaces apart. Control characters in the
// cells show as escapes so each row stays on one line.
std::string formatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

// One line per row: the primary key, then the column values under their aliases; the
// outcome first when the result is not successful or carries an error message.
std::string resultTable(const dataquery::DataQueryResult& result);
// The count on a line of its own, after the outcome when not successful.
std::string countText(const dataquery::DataQueryCountResult& result);
// The query name, then the filters as a table.
std::string browserInfoText(const dataquery::DataQueryBrowserInfo& result);

// The text for any result of the nine operations; "(no result)" for none.
std::string readableResult(const soap::Remotable* result);

}  // namespace shell
