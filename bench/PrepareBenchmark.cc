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

#include <malloc.h>

#include "BenchSet.h"
#include <tarrow/Exports.h>
#include "plugin/Processor.h"
#include "refdata/EncipheredCsvReader.h"
#include "refdata/TableLoader.h"

namespace {

tarrow::bench::BenchSet& Set() {
  static tarrow::bench::BenchSet set;
  return set;
}

// The six files with the header skip each is read with.
const std::pair<const char*, bool> kTables[] = {
    {"ValidationLists.csv.enc", false}, {"Lists.csv.enc", false},      {"RuleDefs.csv.enc", false},
    {"TriggerAndRulesToHrg.csv.enc", true}, {"Combination.csv.enc", true}, {"Code.csv.enc", false}};

uint64_t DecipherAndSplitFile(const std::string& directory, const char* name, bool skipHeader) {
  uint64_t fields = 0;
  tarrow::CsvFormat format = tarrow::kCsvFormat;
  format.skipFirstLine = skipHeader ? 1 : 0;
  tarrow::EncipheredCsvReader reader;
  if (!reader.Open(directory + name, tarrow::RefdataKey(), format)) return 0;
  for (int32_t count; (count = reader.ReadRecord()) != 0;) fields += static_cast<uint64_t>(count);
  return fields;
}

uint64_t DecipherAndSplit(const std::string& directory) {
  uint64_t fields = 0;
  for (const auto& [name, skipHeader] : kTables) fields += DecipherAndSplitFile(directory, name, skipHeader);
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

// Heap bytes in use, which is what each table adds before the allocator's
// own slack.
uint64_t HeapBytes() { return mallinfo2().uordblks; }

// Each loader on its own, in the order preparation runs them (each after the
// ones it depends on): its time beyond deciphering and splitting its file,
// and the heap bytes its table holds. The item kinds are not the plug-in's,
// which changes nothing a table holds but the kinds in the rules.
void PrintLoaderBreakdown() {
  const tarrow::bench::BenchSet& set = Set();
  using Loader = bool (*)(tarrow::ReferenceData&, const tarrow::LoadSettings&);
  const Loader loaders[] = {tarrow::LoadValidationLists, tarrow::LoadValuedLists, tarrow::LoadRuleDefinitions,
                            tarrow::LoadTriggerTable,    tarrow::LoadCombinations, tarrow::LoadCodeTexts};
  const std::string key = tarrow::RefdataKey();
  tarrow::PrepareReport report;
  tarrow::LoadSettings settings{set.enciphered, key, tarrow::ItemKindResolver([](const std::string&) { return 0; }),
                                &report, nullptr};
  tarrow::ReferenceData data;
  std::printf("%-30s %8s %10s %10s %10s %12s\n", "loader", "rows", "split ms", "load ms", "beyond ms", "heap bytes");
  double totalBeyond = 0;
  for (size_t i = 0; i < std::size(loaders); ++i) {
    const auto& [name, skipHeader] = kTables[i];
    const uint64_t before = HeapBytes();
    loaders[i](data, settings);
    const uint64_t heap = HeapBytes() - before;
    double split = BestSeconds(7, [&] { benchmark::DoNotOptimize(DecipherAndSplitFile(set.enciphered, name, skipHeader)); });
    double load = BestSeconds(7, [&] {
      report = tarrow::PrepareReport();
      benchmark::DoNotOptimize(loaders[i](data, settings));
    });
    totalBeyond += load - split;
    std::printf("%-30s %8lld %10.2f %10.2f %10.2f %12llu\n", name, static_cast<long long>(report.files.back().rowsLoaded), split * 1e3, load * 1e3, (load - split) * 1e3,
                static_cast<unsigned long long>(heap));
  }
  std::printf("%-30s %8s %10s %10s %10.2f\n", "all loaders", "", "", "", totalBeyond * 1e3);
}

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
  PrintLoaderBreakdown();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tarrow::bench::RemoveBenchSet(Set());
  return 0;
}
