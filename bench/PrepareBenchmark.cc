// How fast preparation loads a reference set of real-world size, measured
// against the least any loader must do: decipher the six files and split
// them into records. Also prints the resident memory that preparation adds,
// against the plaintext size. Targets: prepare within 1.3x of
// decipher-and-split, the resident memory that preparation adds within 2x
// of the plaintext (the rest is the process and its libraries); beside each, the figure measured before records found their
// items by slot.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchSet.h"
#include <tarrow/Exports.h>
#include "plugin/Processor.h"
#include "refdata/EncipheredCsvReader.h"

namespace {

tarrow::bench::BenchSet& Set() {
  static tarrow::bench::BenchSet set;
  return set;
}

// The six files with the header skip each is read with.
const std::pair<const char*, bool> kTables[] = {
    {"ValidationLists.csv.enc", false}, {"Lists.csv.enc", false},      {"RuleDefs.csv.enc", false},
    {"TriggerAndRulesToHrg.csv.enc", true}, {"Combination.csv.enc", true}, {"Code.csv.enc", false}};

uint64_t DecipherAndSplit(const std::string& directory) {
  uint64_t fields = 0;
  for (const auto& [name, skipHeader] : kTables) {
    tarrow::CsvFormat format = tarrow::kCsvFormat;
    format.skipFirstLine = skipHeader ? 1 : 0;
    tarrow::EncipheredCsvReader reader;
    if (!reader.Open(directory + name, tarrow::RefdataKey(), format)) continue;
    for (int32_t count; (count = reader.ReadRecord()) != 0;) fields += static_cast<uint64_t>(count);
  }
  return fields;
}

// Resident set size of this process in bytes, from the kernel's status file.
uint64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

template <typename Work>
double BestSeconds(int runs, Work work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_DecipherAndSplit(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DecipherAndSplit(Set().enciphered));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Set().plaintextBytes));
}
BENCHMARK(BM_DecipherAndSplit)->Unit(benchmark::kMillisecond);

void BM_Prepare(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CS_Prepare(Set().enciphered.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Set().plaintextBytes));
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

void PrintSummary() {
  const tarrow::bench::BenchSet& set = Set();
  // Construct the processor and its catalogues first, so that the memory
  // growth below is the reference data's alone.
  CS_Prepare((set.root + "/absent/").c_str());
  uint64_t before = ResidentBytes();
  bool prepared = CS_Prepare(set.enciphered.c_str());
  uint64_t after = ResidentBytes();

  double split = BestSeconds(7, [&] { benchmark::DoNotOptimize(DecipherAndSplit(set.enciphered)); });
  double prepare = BestSeconds(7, [&] { benchmark::DoNotOptimize(CS_Prepare(set.enciphered.c_str())); });
  uint64_t afterRepeats = ResidentBytes();

  const double mib = 1024.0 * 1024.0;
  std::printf("reference set: %.2f MiB plaintext; CS_Prepare answered %s\n", set.plaintextBytes / mib,
              prepared ? "true" : "false");
  const double ratio = prepare / split;
  const double resident = double(after) / set.plaintextBytes;
  const double growth = double(after - before) / set.plaintextBytes;
  std::printf("decipher and split: %.2f ms   CS_Prepare: %.2f ms   ratio %.2f (before: 2.0-2.1; target <= 1.3: %s)\n",
              split * 1e3, prepare * 1e3, ratio, ratio <= 1.3 ? "MET" : "MISSED");
  std::printf("resident after preparation: %.2f MiB (%.2fx plaintext); growth from preparation: %.2f MiB (%.2fx "
              "plaintext; before: 2.9-3.2x; target <= 2: %s); after 8 preparations: %.2f MiB\n",
              after / mib, resident, (after - before) / mib, growth, growth <= 2.0 ? "MET" : "MISSED",
              afterRepeats / mib);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!tarrow::bench::BuildBenchSet(TARROW_SAMPLE_DATA, Set(), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  PrintSummary();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tarrow::bench::RemoveBenchSet(Set());
  return 0;
}
