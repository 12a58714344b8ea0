// Varied corpora of requests, one per benchmark row, drawn at random from the
// code lists of a plaintext reference set: admitted care spells of one
// episode and of 1 to 87 episodes, outpatient attendances, emergency
// attendances, critical care stays and renal records. Every request differs
// from the others, as in a real extract, so a benchmark of the corpus pays
// for the cache misses and branch misses that one repeated request hides.
// Some codes are ones that reach unbundling, trauma, SSC, PBC, best practice,
// combinations and the hierarchies; a few are invalid.
#pragma once

#include <string>
#include <vector>

namespace tarrow::bench {

struct ModeCorpus {
  std::string name;                   // the benchmark's row, e.g. "APC/1-episode"
  std::vector<std::string> requests;  // distinct requests, as a host sends them
};

// Reads ValidationLists.csv, Lists.csv, TriggerAndRulesToHrg.csv and
// Combination.csv from `plainDirectory` and draws `scale` times the default
// number of requests for each corpus (at least one each). The draw is seeded,
// so runs compare. Empty with `error` set when a table cannot be read.
std::vector<ModeCorpus> BuildCorpora(const std::string& plainDirectory, double scale, std::string& error);

}  // namespace tarrow::bench
