/*
 * Builds a report as one HTML page that carries its summary data, charting library and drawing
 * script inside it, and writes files so that a reader finds either the old content or the new.
 * ReadChartLibrary fetches the library text, ReportPage joins it with the summary JSON and the
 * fixed parts, and WriteWholeFile can then store the result. The page is filled in by the browser:
 * its script reads the embedded JSON and draws charts and tables from it. The C++ side does not
 * look into the summary, so its member names must match those the script uses.
 */
#include "report/ReportPage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tarrow::tool {

namespace {

// Read when a report is made and copied into the page, so whoever opens the page does not need the
// file.
constexpr const char* kChartLibrary = "/usr/share/javascript/chart.js/chart.min.js";

// The content policy starts from 'none' and then admits inline scripts, inline styles and data:
// images. Anything added to the page therefore has to be embedded as well: a script or style sheet
// named by its address would not load. The text stops after the head; ReportPage opens the body
// itself because the body tag carries the kind of report.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tarrow report</title>
<style>
body { font-family: system-ui, sans-serif; margin: 2em auto; max-width: 1200px; color: #222; padding: 0 1em; }
h1 { font-size: 1.6em; } h2 { font-size: 1.3em; border-bottom: 1px solid #ccc; margin-top: 2em; } h3 { font-size: 1.05em; }
.pair { display: flex; flex-wrap: wrap; gap: 2em; align-items: flex-start; margin-bottom: 1.5em; }
.pair canvas { border: 1px solid #eee; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
th { background: #f3f3f3; }
.note { color: #666; font-size: 0.9em; }
</style>
</head>
)";

// Builds the page from the embedded summary: for each figure a chart (drawn
// by the library, without animation, so that it is complete at once) and a
// table of the same numbers.
constexpr const char* kScript = R"(
(function () {
  "use strict";
  const summary = JSON.parse(document.getElementById("summary").textContent);
  const kind = document.body.dataset.kind;
  const root = document.getElementById("report");
  const colours = ["#2b7bba", "#e8a33d", "#c8453b", "#5aa469", "#8e6bb0", "#6b8e9f", "#d17fa0"];
  const TOP = 20;
  const whole = { ticks: { precision: 0 } };  // counts: no fractional ticks
  let charts = 0;

  function element(tag, text, parent) {
    const node = document.createElement(tag);
    if (text !== undefined && text !== null) node.textContent = String(text);
    if (parent) parent.appendChild(node);
    return node;
  }
  function table(parent, name, headers, rows) {
    const t = element("table", null, parent);
    t.dataset.table = name;
    const head = element("tr", null, element("thead", null, t));
    headers.forEach(function (h) { element("th", h, head); });
    const body = element("tbody", null, t);
    rows.forEach(function (row) {
      const tr = element("tr", null, body);
      row.forEach(function (cell) {
        const td = element("td", cell, tr);
        if (typeof cell === "number") td.className = "n";
      });
    });
    return t;
  }
  function chart(parent, name, type, labels, datasets, options) {
    const canvas = element("canvas", null, parent);
    canvas.width = 560;
    canvas.height = Math.max(220, type === "bar" && options && options.indexAxis === "y" ? 22 * labels.length + 60 : 280);
    canvas.dataset.chart = name;
    const config = { type: type, data: { labels: labels, datasets: datasets },
      options: Object.assign({ animation: false, responsive: false, plugins: { legend: { display: datasets.length > 1 } } },
                             options || {}) };
    new Chart(canvas, config);
    charts += 1;
    return canvas;
  }
  function pair(parent, title) {
    element("h3", title, parent);
    return element("div", null, parent);
  }
  function bars(parent, name, title, list, key, label, horizontal) {
    const box = pair(parent, title);
    if (list.length === 0) { element("p", "None.", box).className = "note"; return; }
    box.className = "pair";
    const top = list.slice(0, TOP);
    chart(box, name, "bar", top.map(function (e) { return String(e[key]); }),
          [{ label: label, data: top.map(function (e) { return e.Count; }), backgroundColor: colours[0] }],
          horizontal ? { indexAxis: "y", scales: { x: whole } } : { scales: { y: whole } });
    table(box, name, [key, label], top.map(function (e) { return [String(e[key]), e.Count]; }));
    if (list.length > TOP) element("p", "and " + (list.length - TOP) + " more in the JSON summary", box).className = "note";
  }
  function stacked(parent, name, title, modes, fields, names) {
    const box = pair(parent, title);
    box.className = "pair";
    chart(box, name, "bar", modes.map(function (m) { return m.Mode; }),
          fields.map(function (f, i) {
            return { label: names[i], data: modes.map(function (m) { return m[f]; }), backgroundColor: colours[i % colours.length] };
          }),
          { scales: { x: { stacked: true }, y: { stacked: true, ticks: { precision: 0 } } },
            plugins: { legend: { display: true } } });
    table(box, name, ["Mode", "Records"].concat(names),
          modes.map(function (m) { return [m.Mode, m.Records].concat(fields.map(function (f) { return m[f]; })); }));
  }

  if (kind === "run") {
    element("h1", "Run summary", root);
    element("p", summary.Records + " records: " + summary.Grouped + " grouped, " + summary.NoHrg + " with no HRG, " +
            summary.Failed + " failed; " + summary.Unreadable + " unreadable lines.", root);
    stacked(root, "outcomes", "Outcomes by mode", summary.Modes, ["Grouped", "NoHrg", "Failed"],
            ["Grouped", "No HRG", "Failed"]);
    if (summary.Releases) bars(root, "releases", "Records by release", summary.Releases, "Release", "Records", false);
    summary.Modes.forEach(function (mode) {
      element("h2", mode.Mode, root);
      bars(root, mode.Mode + "-hrgs", "Top HRGs", mode.Hrgs, "Hrg", "Count", true);
      bars(root, mode.Mode + "-chapters", "HRGs by chapter", mode.Chapters, "Chapter", "Count", false);
      bars(root, mode.Mode + "-fields", "Errors by field", mode.ErrorsByField, "Field", "Count", true);
      bars(root, mode.Mode + "-messages", "Errors by message", mode.ErrorsByMessage, "Message", "Count", true);
      bars(root, mode.Mode + "-episodes", "Episodes per spell", mode.EpisodesPerSpell, "Episodes", "Count", false);
    });
  } else {
    const fields = ["Unchanged", "ChangedCoreHrg", "ChangedOtherOutputs", "NewlyFailing", "NewlyGrouped"];
    const names = ["Unchanged", "Changed core HRG", "Changed other outputs only", "Newly failing", "Newly grouped"];
    element("h1", "Release impact", root);
    const words = ["unchanged", "changed core HRG", "changed other outputs only", "newly failing", "newly grouped"];
    element("p", summary.Records + " records compared: " + fields.map(function (f, i) {
      return summary[f] + " " + words[i]; }).join(", ") + "; " + summary.Unreadable + " unreadable lines.", root);
    stacked(root, "changes", "Changes by mode", summary.Modes, fields, names);
    summary.Modes.forEach(function (mode) {
      element("h2", mode.Mode, root);
      const moves = mode.Transitions.map(function (t) {
        return { Move: (t.Old || "none") + " \u2192 " + (t.New || "none"), Count: t.Count };
      });
      const box = pair(root, "HRG transitions, largest first");
      if (moves.length === 0) { element("p", "No HRG changed.", box).className = "note"; return; }
      box.className = "pair";
      const top = moves.slice(0, 15);
      chart(box, mode.Mode + "-transitions", "bar", top.map(function (m) { return m.Move; }),
            [{ label: "Count", data: top.map(function (m) { return m.Count; }), backgroundColor: colours[2] }],
            { indexAxis: "y", scales: { x: whole } });
      table(box, mode.Mode + "-transitions", ["Old HRG", "New HRG", "Count"],
            mode.Transitions.map(function (t) { return [t.Old, t.New, t.Count]; }));
    });
  }
  document.body.dataset.charts = String(charts);
})();
)";

// Text that closes the script element it sits in cannot stay as it is.
std::string ForScriptElement(std::string text) {
  // The HTML parser ends a script at its closing tag even inside a JavaScript string, where "<\/"
  // means the same as "</". Each match grows from two characters to three, and the search resumes
  // behind them: "</script>" becomes "<\/script>".
  for (size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3) text.replace(at, 2, "<\\/");
  return text;
}

// JSON inside a script element: '<' only occurs in its strings, where
// \u003c means the same.
std::string JsonForScriptElement(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

}  // namespace

std::string ChartLibraryPath() {
  const char* chosen = std::getenv("TARROW_CHART_JS");
  // A variable that is set but empty counts as not set.
  return chosen != nullptr && *chosen != '\0' ? chosen : kChartLibrary;
}

// On failure `script` is left untouched and `error` names the path tried, which helps when the
// environment variable chose it.
bool ReadChartLibrary(std::string& script, std::string& error) {
  const std::string path = ChartLibraryPath();
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  if (file) text << file.rdbuf();
  // An empty file is refused too: the page would be built but have no Chart to draw with.
  if (!file || file.bad() || text.str().empty()) {
    error = "cannot read the charting library " + path +
            " that report pages embed (install Debian's libjs-chart.js, or name the file with TARROW_CHART_JS)";
    return false;
  }
  script = text.str();
  return true;
}

// The order of the pieces matters, since the browser runs scripts as it meets them. The drawing
// script comes last because it needs the main element, the summary element and the library's Chart
// to exist already. The library has a script element to itself, apart from the code that uses it.
std::string ReportPage(ReportKind kind, const std::string& summaryJson, const std::string& chartLibrary) {
  std::string page = kHead;
  page += "<body data-kind=\"";
  // The drawing script tests for "run" and treats any other value as a comparison, so these words
  // must stay in step with it.
  page += kind == ReportKind::kRun ? "run" : "compare";
  page += "\">\n<main id=\"report\"></main>\n<script id=\"summary\" type=\"application/json\">\n";
  // The element's type is application/json, so the browser keeps it as plain text and does not
  // execute it; the script finds it by its id.
  page += JsonForScriptElement(summaryJson);
  page += "</script>\n<script>\n";
  page += ForScriptElement(chartLibrary);
  page += "\n</script>\n<script>";
  // When it has finished, this script stores the number of charts drawn in the body's data-charts
  // attribute; if it stops on an error before its end, the attribute is absent.
  page += kScript;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

// Writes to a temporary file and renames it over the target at the end. Until the rename, an
// existing file at `path` keeps its content, and a failure before it leaves that file as it was.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
  // The temporary file sits beside the target because rename cannot cross file systems. mkstemp
  // replaces the six X characters in place, so afterwards the string holds the real name.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool written = true;
  // One write may take only part of the text, so the loop goes on from what was accepted: if 4096
  // of 10000 bytes are taken, the next call offers the remaining 5904. An empty text skips the
  // loop and yields an empty file.
  for (size_t at = 0; at < text.size() && written;) {
    const ssize_t wrote = write(fd, text.data() + at, text.size() - at);
    // Interrupted by a signal before anything was written: the same bytes are offered again.
    if (wrote < 0 && errno == EINTR) continue;
    // A result of zero counts as failure too, otherwise the loop could repeat without progress.
    written = wrote > 0;
    if (written) at += static_cast<size_t>(wrote);
  }
  // Readable as an ordinary new file would be.
  const mode_t mask = umask(0);
  // umask can be read only by setting it, so the old value is put back at once. The mask belongs
  // to the whole process, not to this thread.
  umask(mask);
  // mkstemp creates the file for its owner alone. With a mask of 022 this gives 0666 & ~022 =
  // 0644.
  fchmod(fd, 0666 & ~mask);
  // Some file systems report a failed write only on closing, so this result decides as well
  // whether the file may replace the target.
  if (close(fd) != 0) written = false;
  // The rename is tried only after a complete write; an incomplete file never takes the target's
  // name.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    // On this path the temporary file still has its own name and would otherwise stay behind in
    // the target's folder.
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace tarrow::tool
