// The readable form of a call's result: what `call` prints without --json. Rows go out
// as they are formatted, never gathered into a copy of the whole result.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dataquery/records.h"
#include "dataquery/result_status.h"
#include "shell/app/text_sink.h"

namespace shell {

// The peer's text fit for one line of a terminal: line breaks and tabs as escapes, other
// control characters (a terminal's escape sequences among them) as "?".
std::string escapeControls(std::string_view text);

// Left-aligned columns under a header line, two spaces apart. Control characters in the
// cells show as escapes so each row stays on one line.
std::string formatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

// One line per row: the primary key, then the column values under their aliases; the
// outcome first when the result is not successful or carries an error message.
void writeResultTable(const dataquery::DataQueryResult& result, const TextSink& out);
// The count on a line of its own, after the outcome when not successful.
std::string countText(const dataquery::ResultStatus& result);
// The query name, then the filters as a table.
std::string browserInfoText(const dataquery::DataQueryBrowserInfo& result);

// The text for any result of the nine operations; "(no result)" for none.
void writeReadableResult(const soap::Remotable* result, const TextSink& out);
std::string readableResult(const soap::Remotable* result);

}  // namespace shell
