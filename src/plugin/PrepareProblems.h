// The problems of a preparation, each naming the thing, the path tried and
// the reason in the system's own words, so that every host prints the same
// thing and none works a rule out for itself (the wrong pass phrase above
// all). Written into the report as "Problems": [{Kind, File, Path, Reason}].
#pragma once

#include <string>
#include <vector>

#include "refdata/PrepareReport.h"

namespace tarrow {

struct PrepareProblem {
  std::string kind;  // "Open", "Table", "Manifest", "Key", "MissingList", "Mode", "Exception"
  std::string file;  // the file's name, empty when the problem is not one file's
  std::string path;  // the path tried, empty when none
  std::string reason;
};

std::vector<PrepareProblem> PrepareProblems(const PrepareReport& report);

}  // namespace tarrow
