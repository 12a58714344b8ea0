// The report pages of `group --summary` and `compare --report`: one
// self-contained HTML file that opens offline. The summary's JSON, the
// page's own script and the charting library (Debian's libjs-chart.js, read
// from where the package installs it or from TARROW_CHART_JS) are all
// written into the file, and its Content-Security-Policy forbids any request,
// so the page never reaches a server. Each chart has a table beside it with
// the same figures, to be read exactly and copied.
#pragma once

#include <string>

namespace tarrow::tool {

enum class ReportKind { kRun, kCompare };

// The charting library the pages embed: TARROW_CHART_JS when set, else
// where libjs-chart.js installs it.
std::string ChartLibraryPath();

// Reads the charting library; false with a message naming the file and the
// package to install when it cannot be read.
bool ReadChartLibrary(std::string& script, std::string& error);

// The page for `summaryJson` (a run summary or a compare summary), with the
// library's text `chartLibrary`.
std::string ReportPage(ReportKind kind, const std::string& summaryJson, const std::string& chartLibrary);

// Writes `text` to `path` whole or not at all (through a temporary file
// beside it); false with a message naming the file.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace tarrow::tool
