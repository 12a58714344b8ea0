#include "plugin/PrepareProblems.h"

#include <algorithm>
#include <iterator>

#include "refdata/TableFiles.h"

namespace tarrow {

std::vector<PrepareProblem> PrepareProblems(const PrepareReport& report) {
  std::vector<PrepareProblem> problems;
  // Every file opened (and in a sealed set holds the bytes that were packed),
  // yet no table was read whole with a record: the cipher's key does not fit.
  // Deciphered so, a table is noise that yields no record, or a first one by
  // chance before it ends. The tables' own failures then follow from it and
  // are not listed again.
  const auto& files = report.files;
  const bool allOpened = files.size() == std::size(kTableFiles) && std::all_of(files.begin(), files.end(), [&](const PrepareReport::File& f) {
    return f.opened && (!report.sealed || f.bytesAsSealed);
  });
  const bool anyWhole = std::any_of(files.begin(), files.end(), [](const PrepareReport::File& f) {
    return f.rowsLoaded > 0 && !f.endedEarly && f.failure.empty();
  });
  const bool wrongKey = allOpened && !anyWhole && report.manifestFailure.empty();
  if (wrongKey)
    problems.push_back({"Key", "", report.directory,
                        report.sealed ? "pass phrase probably wrong: every file matches its manifest but none decodes"
                                      : "pass phrase probably wrong: every file opens but none decodes"});
  for (const PrepareReport::File& file : files) {
    if (!file.opened) problems.push_back({"Open", file.name, file.path, file.openReason});
    // The missing list has a problem of its own below.
    else if (!wrongKey && !file.failure.empty() &&
             !(report.missingList && file.failure == "Rule missing from list table"))
      problems.push_back({"Table", file.name, file.path, file.failure});
  }
  if (!report.manifestFailure.empty())
    problems.push_back({"Manifest", "Manifest.json", report.directory + "Manifest.json", report.manifestFailure});
  if (report.missingList)
    problems.push_back({"MissingList", "RuleDefs.csv.enc", report.directory + "RuleDefs.csv.enc",
                        "rule " + report.missingList->rule + " on line " + std::to_string(report.missingList->line) +
                            " names the list " + report.missingList->list + ", which Lists.csv.enc does not hold"});
  for (const PrepareReport::Mode& mode : report.modes)
    if (mode.missing)
      problems.push_back({"Mode", "", "",
                          "mode " + mode.name + " not prepared: missing " + mode.missing->kind + " " +
                              mode.missing->name});
  if (!report.exception.empty()) problems.push_back({"Exception", "", report.directory, report.exception});
  return problems;
}

}  // namespace tarrow
