// A load run as one self-contained HTML5 page, for a CI server to keep beside the build: no
// script and no outside resource (content security policies block both), the CSS inline, the
// charts as inline SVG, the summary, the table of both times, the errors and the thresholds.
#pragma once

#include <string>
#include <vector>

#include "shell/load/load_report.h"

namespace shell::load {

std::string loadHtmlReport(const LoadResult& result, const std::vector<ThresholdVerdict>& verdicts);

}  // namespace shell::load
