// Where a corpus's time goes, stage by stage, with the trace off: every
// corpus of the mode benchmark is grouped round-robin through CS_Process on
// a build in which each TraceStep scope counts its own time (StageProfile.h).
// Prints, per corpus, each stage's share of the grouping time and its
// nanoseconds per request, the largest first; "outside the stages" is the
// rest: decoding, writing the answer and what runs between stages. Counting
// costs some time of its own, so the shares matter more than the totals.
//
//   bench_stages [--corpus-scale=X] [--passes=N] [--corpus=NAME]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSet.h"
#include "ModeCorpus.h"
#include "engine/StageProfile.h"
#include <tarrow/Exports.h>

namespace {

const char* FlagValue(const char* arg, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

void Profile(const tarrow::bench::ModeCorpus& corpus, int passes) {
  static std::vector<char> buffer(1 << 20);
  auto pass = [&] {
    for (const std::string& request : corpus.requests) {
      CS_Process(0, request.c_str(), buffer.data(), buffer.size());
    }
  };
  pass();  // warms the caches no more than a later pass does
  tarrow::stage_profile::Times().clear();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; ++i) pass();
  const double total = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double requests = static_cast<double>(corpus.requests.size()) * passes;

  std::vector<tarrow::stage_profile::StageTime> times = tarrow::stage_profile::Times();
  std::sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a.nanoseconds > b.nanoseconds; });
  double staged = 0;
  for (const auto& time : times) staged += static_cast<double>(time.nanoseconds);
  std::printf("\n%s: %zu requests, %.0f ns per request\n", corpus.name.c_str(), corpus.requests.size(),
              total / requests);
  std::printf("  %-24s %6s %10s %10s\n", "stage", "share", "ns/req", "calls/req");
  for (const auto& time : times) {
    const double nanoseconds = static_cast<double>(time.nanoseconds);
    std::printf("  %-24.*s %5.1f%% %10.0f %10.2f\n", static_cast<int>(time.stage.size()), time.stage.data(),
                100.0 * nanoseconds / total, nanoseconds / requests, static_cast<double>(time.calls) / requests);
  }
  std::printf("  %-24s %5.1f%% %10.0f\n", "outside the stages", 100.0 * (total - staged) / total,
              (total - staged) / requests);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  int passes = 3;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (const char* v = FlagValue(argv[i], "--corpus-scale")) {
      scale = std::atof(v);
    } else if (const char* v = FlagValue(argv[i], "--passes")) {
      passes = std::max(1, std::atoi(v));
    } else if (const char* v = FlagValue(argv[i], "--corpus")) {
      only = v;
    } else {
      std::fprintf(stderr, "usage: bench_stages [--corpus-scale=X] [--passes=N] [--corpus=NAME]\n");
      return 2;
    }
  }
  tarrow::bench::BenchSet set;
  std::string error;
  if (!tarrow::bench::BuildBenchSet(TARROW_SAMPLE_DATA, set, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<tarrow::bench::ModeCorpus> corpora = tarrow::bench::BuildCorpora(set.plain, scale, error);
  const bool prepared = !corpora.empty() && CS_Prepare(set.enciphered.c_str());
  tarrow::bench::RemoveBenchSet(set);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", corpora.empty() ? error.c_str() : "CS_Prepare failed on the generated reference set");
    return 1;
  }
  for (const auto& corpus : corpora) {
    if (only.empty() || corpus.name == only) Profile(corpus, passes);
  }
  return 0;
}
