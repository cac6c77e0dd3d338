// The rows of the result table as files and for the clipboard, written straight from the
// decoded records.
#pragma once

#include <span>
#include <string>

#include "shell/app/result_table.h"
#include "shell/explorer/result_table_model.h"

namespace shell {

// The given rows (of the model) with every column as CSV (RFC 4180): a header line, then
// one record a row; fields separated by commas, records ended by CR LF; a field holding a
// comma, a quote, CR or LF goes in quotes with its quotes doubled. Text stays UTF-8.
void writeCsv(const ResultTableModel& model, std::span<const int> rows, const TextSink& out);

// The given rows as tab-separated text for the clipboard: no header, lines ended by LF,
// a field holding a tab, a line break or a quote quoted as in CSV, as spreadsheets read it.
std::string tabSeparated(const ResultTableModel& model, std::span<const int> rows);

}  // namespace shell
