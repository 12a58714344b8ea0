// Requests per second of every grouping mode through CS_Process, on the
// generated reference set of real-world size, beside the floor of each
// request: parsing the same text with RapidJSON and writing a response of
// the same length with its writer into a buffer, with no grouping at all.
//
// The plug-in is called through its C exports, linked as the shared library
// a host loads. Each mode is timed on a varied corpus drawn from the set's
// own code lists (ModeCorpus.h), round-robin, so that table look-ups miss the
// cache as they do on a real extract; and, as a second row, on one fixed
// request repeated, which stays in cache. Each round runs a pass of the
// plug-in and a pass of the floor over the same requests, in alternating
// order; the figures are medians over the rounds, since a shared machine's
// speed drifts within seconds. The targets are judged on the corpora, each
// of 20,000 distinct requests: one-episode APC within 2x of its floor, APC
// spells within 3x, NAC within 2x, the other modes within 1.5x; beside each
// stands the ratio measured before records found their items by slot. Then
// the peak resident memory that one request of 200,000 distinct tiny APC
// episodes takes, per episode. After the table, Google Benchmark times the
// fixed requests.
//
// Flags besides Google Benchmark's:
//   --dump=FILE          write the fixed requests as JSON Lines and stop
//   --dump-corpus=FILE   write every corpus's requests as JSON Lines and stop
//   --corpus-scale=X     draw X times the default corpus sizes (default 1)
//   --rounds=N           rounds of the side-by-side table (default 9)
//   --profile=NAME       group corpus NAME round-robin, --iterations
//   --profile-one=NAME   requests, or the fixed request NAME, without timing:
//   --iterations=N       a steady loop for perf or callgrind
//   --profile-floor      with either, run the floor instead
//   --table-only         skip the Google Benchmark entries
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSet.h"
#include "ModeCorpus.h"
#include "ModeRequests.h"
#include <tarrow/Exports.h>
#include "plugin/FixedBufferStream.h"

namespace {

constexpr uint64_t kBufferSize = 1 << 20;

// One request with the plug-in's answer, which the floor writes again. The
// answers of a row share one allocator, so that a corpus's documents are
// packed together rather than each in a block of its own.
struct Case {
  const std::string* json = nullptr;
  rapidjson::Document response;
  explicit Case(rapidjson::MemoryPoolAllocator<>* pool) : response(pool) {}
};

// A benchmark row: its requests in the order a pass groups them.
struct Row {
  std::string name;
  bool corpus = false;
  std::vector<std::string> requests;
  std::unique_ptr<rapidjson::MemoryPoolAllocator<>> pool = std::make_unique<rapidjson::MemoryPoolAllocator<>>(1 << 20);
  std::deque<Case> cases;
  std::vector<const Case*> order;
  size_t bytes = 0;
  size_t failed = 0;  // requests that did not group, or hold a failure HRG
};

std::vector<char>& Buffer() {
  static std::vector<char> buffer(kBufferSize);
  return buffer;
}

int32_t Group(const Case& c) { return CS_Process(0, c.json->c_str(), Buffer().data(), kBufferSize); }

// What any host of RapidJSON pays for one request: the same parse the
// plug-in does, and a response of the same length written into a buffer.
uint64_t Floor(const Case& c) {
  rapidjson::Document request;
  request.Parse<rapidjson::kParseIterativeFlag>(c.json->c_str());
  benchmark::DoNotOptimize(request.HasParseError());
  tarrow::FixedBufferStream stream(Buffer().data(), kBufferSize);
  rapidjson::Writer<tarrow::FixedBufferStream> writer(stream);
  c.response.Accept(writer);
  return stream.position();
}

// Groups every request of the row once and keeps its answer for the floor.
// False when a request gets no answer, or when a fixed request does not
// group: a benchmark of a failing path measures the wrong thing. Corpus
// requests that do not group are counted, not refused: a real extract has
// some.
bool Load(Row& row) {
  bool ok = true;
  for (const std::string& json : row.requests) {
    Case& c = row.cases.emplace_back(row.pool.get());
    c.json = &json;
    row.bytes += json.size();
    const int32_t length = Group(c);
    if (length <= 0 || static_cast<uint64_t>(length) > kBufferSize) {
      std::fprintf(stderr, "%s: no response\n", row.name.c_str());
      return false;
    }
    c.response.Parse(Buffer().data());
    const bool answered = !c.response.HasParseError() && c.response.IsObject() && c.response.HasMember("Success") &&
                          c.response["Success"].IsBool();
    const bool grouped = answered && c.response["Success"].IsTrue() && std::strstr(Buffer().data(), "UZ01Z") == nullptr;
    if (!answered || (!row.corpus && !grouped)) {
      std::fprintf(stderr, "%s: a request failed: %s\n", row.name.c_str(), Buffer().data());
      ok = false;
    } else if (Floor(c) != static_cast<uint64_t>(length)) {
      std::fprintf(stderr, "%s: the floor writes a response of another length\n", row.name.c_str());
      ok = false;
    }
    if (!grouped) ++row.failed;
  }
  for (const Case& c : row.cases) row.order.push_back(&c);
  // One request repeated: enough calls that a pass lasts about as long as a
  // corpus pass, so the two kinds of row are timed alike.
  if (!row.corpus) row.order.assign(64, &row.cases.front());
  return ok;
}

template <typename Work>
double PassSeconds(const Row& row, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (const Case* c : row.order) benchmark::DoNotOptimize(work(*c));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
  double groupSeconds = 0;  // per request, median over the rounds
  double floorSeconds = 0;
  double ratio = 0;  // median over the rounds of each round's ratio
};

// Rounds of one pass of each side over the row, the side that goes first
// alternating, each pass repeated to last at least `minimum` seconds.
Figures SideBySide(const Row& row, int rounds) {
  constexpr double kMinimum = 0.02;
  auto timed = [&](auto work) {
    int passes = 0;
    double seconds = 0;
    do {
      seconds += PassSeconds(row, work);
      ++passes;
    } while (seconds < kMinimum);
    return seconds / (static_cast<double>(passes) * static_cast<double>(row.order.size()));
  };
  auto group = [](const Case& c) { return Group(c); };
  auto floor = [](const Case& c) { return Floor(c); };
  // One untimed pass of each side warms the caches and the branch history
  // of a row no more than any later pass does.
  PassSeconds(row, group);
  PassSeconds(row, floor);
  std::vector<double> groups, floors, ratios;
  for (int round = 0; round < rounds; ++round) {
    double g, f;
    if (round % 2 == 0) {
      g = timed(group);
      f = timed(floor);
    } else {
      f = timed(floor);
      g = timed(group);
    }
    groups.push_back(g);
    floors.push_back(f);
    ratios.push_back(g / f);
  }
  return {Median(groups), Median(floors), Median(ratios)};
}

// A corpus's target ratio to its floor, and the ratio measured before
// records found their items by slot (on varied corpora of 500 to 20,000
// requests, one pinned core).
struct Target {
  const char* row;
  double ratio;
  const char* before;
};
constexpr Target kTargets[] = {
    {"APC/1-episode", 2.0, "3.2-3.4x"}, {"APC/spells", 3.0, "5.8-5.9x"}, {"NAC", 2.0, "2.3-3.1x"},
    {"EM", 1.5, "1.3-2.4x"},            {"ACC", 1.5, "1.3-2.4x"},        {"PCC", 1.5, "2.0x"},
    {"NCC", 1.5, "2.1-2.4x"},           {"NRD", 1.5, "1.3-2.4x"},
};

const Target* TargetOf(const Row& row) {
  if (!row.corpus) return nullptr;
  for (const Target& target : kTargets) {
    if (row.name == target.row) return &target;
  }
  return nullptr;
}

std::string Verdict(const Row& row, const Figures& figures) {
  const Target* target = TargetOf(row);
  if (target == nullptr) return "(one request repeated)";
  char text[64];
  std::snprintf(text, sizeof(text), "<= %.1fx: %s", target->ratio, figures.ratio <= target->ratio ? "MET" : "MISSED");
  return text;
}

void PrintTable(const std::deque<Row>& rows, int rounds) {
  std::printf("\n%-22s %8s %9s %7s %14s %14s %8s %9s  %s\n", "row", "requests", "bytes/req", "failed",
              "grouped req/s", "floor req/s", "ratio", "before", "target");
  for (const Row& row : rows) {
    const Figures figures = SideBySide(row, rounds);
    const std::string name = row.corpus ? row.name : row.name + " (repeated)";
    const Target* target = TargetOf(row);
    std::printf("%-22s %8zu %9zu %6.1f%% %14.0f %14.0f %7.2fx %9s  %s\n", name.c_str(), row.requests.size(),
                row.bytes / row.requests.size(), 100.0 * static_cast<double>(row.failed) / row.requests.size(),
                1.0 / figures.groupSeconds, 1.0 / figures.floorSeconds, figures.ratio,
                target != nullptr ? target->before : "", Verdict(row, figures).c_str());
    std::fflush(stdout);
  }
}

// A line of /proc/self/status such as "VmHWM:  1234 kB", in bytes; -1 when absent.
int64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(key) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return -1;
}

// The peak resident memory that one request of `count` distinct tiny APC
// episodes (each its own Id) takes, per episode, beyond what the process
// held before; the request's own text is held throughout and counts
// against none. -1 where the kernel offers no resettable peak.
double PeakBytesPerTinyEpisode(size_t count) {
  std::string request = R"({"Group":"APC","Spell":{"Id":"S","Episodes":[)";
  for (size_t i = 0; i < count; ++i) request += (i == 0 ? "" : ",") + std::string(R"({"Id":")") + std::to_string(i) + "\"}";
  request += "]}}";
  // A small buffer: the answer is counted, not kept, so only the plug-in's own memory is measured.
  std::vector<char> buffer(256);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  const int64_t before = StatusBytes("VmRSS");
  if (!clear || before < 0) return -1;
  CS_Process(0, request.c_str(), buffer.data(), buffer.size());
  const int64_t peak = StatusBytes("VmHWM");
  return static_cast<double>(peak - before) / static_cast<double>(count);
}

constexpr size_t kTinyEpisodes = 200000;

void PrintTinyEpisodeMemory(double bytes) {
  constexpr double kTarget = 600;
  if (bytes < 0) {
    std::printf("\npeak memory per distinct tiny APC episode: not measurable here\n");
    return;
  }
  std::printf("\npeak memory per distinct tiny APC episode (%zu in one request): %.0f bytes (before: 4.75 KB; "
              "target <= %.0f: %s)\n",
              kTinyEpisodes, bytes, kTarget, bytes <= kTarget ? "MET" : "MISSED");
  std::fflush(stdout);
}

void BM_Group(benchmark::State& state, const Case* c) {
  for (auto _ : state) benchmark::DoNotOptimize(Group(*c));
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Floor(benchmark::State& state, const Case* c) {
  for (auto _ : state) benchmark::DoNotOptimize(Floor(*c));
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const char* FlagValue(const char* arg, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dump, dumpCorpus, profile, profileOne;
  long iterations = 100000;
  int rounds = 9;
  double scale = 1.0;
  bool profileFloor = false, tableOnly = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (const char* v = FlagValue(argv[i], "--dump")) {
      dump = v;
    } else if (const char* v = FlagValue(argv[i], "--dump-corpus")) {
      dumpCorpus = v;
    } else if (const char* v = FlagValue(argv[i], "--corpus-scale")) {
      scale = std::atof(v);
    } else if (const char* v = FlagValue(argv[i], "--rounds")) {
      rounds = std::max(1, std::atoi(v));
    } else if (const char* v = FlagValue(argv[i], "--profile")) {
      profile = v;
    } else if (const char* v = FlagValue(argv[i], "--profile-one")) {
      profileOne = v;
    } else if (std::strcmp(argv[i], "--profile-floor") == 0) {
      profileFloor = true;
    } else if (std::strcmp(argv[i], "--table-only") == 0) {
      tableOnly = true;
    } else if (const char* v = FlagValue(argv[i], "--iterations")) {
      iterations = std::atol(v);
    } else {
      rest.push_back(argv[i]);
    }
  }
  std::vector<tarrow::bench::ModeRequest> fixed = tarrow::bench::ModeRequests();
  if (!dump.empty()) {
    std::vector<std::string> lines;
    for (const auto& request : fixed) lines.push_back(request.json);
    return WriteLines(dump, lines) ? 0 : 1;
  }

  tarrow::bench::BenchSet set;
  std::string error;
  if (!tarrow::bench::BuildBenchSet(TARROW_SAMPLE_DATA, set, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<tarrow::bench::ModeCorpus> corpora = tarrow::bench::BuildCorpora(set.plain, scale, error);
  const bool prepared = !corpora.empty() && CS_Prepare(set.enciphered.c_str());
  tarrow::bench::RemoveBenchSet(set);
  if (corpora.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!dumpCorpus.empty()) {
    std::vector<std::string> lines;
    for (const auto& corpus : corpora) lines.insert(lines.end(), corpus.requests.begin(), corpus.requests.end());
    return WriteLines(dumpCorpus, lines) ? 0 : 1;
  }
  if (!prepared) {
    std::fprintf(stderr, "CS_Prepare failed on the generated reference set\n");
    return 1;
  }

  // Measured before the rows are loaded, so that the memory they free and
  // take again does not hide the request's.
  const bool timing = profile.empty() && profileOne.empty();
  const double tinyEpisodeBytes = timing ? PeakBytesPerTinyEpisode(kTinyEpisodes) : -1;

  std::deque<Row> rows;
  for (auto& corpus : corpora) {
    if (!profileOne.empty() || (!profile.empty() && corpus.name != profile)) continue;
    Row& row = rows.emplace_back();
    row.name = corpus.name;
    row.corpus = true;
    row.requests = std::move(corpus.requests);
  }
  for (auto& request : fixed) {
    if (!profile.empty() || (!profileOne.empty() && request.name != profileOne)) continue;
    Row& row = rows.emplace_back();
    row.name = request.name;
    row.requests.push_back(std::move(request.json));
  }
  for (Row& row : rows) {
    if (!Load(row)) return 1;
  }

  if (!profile.empty() || !profileOne.empty()) {
    if (rows.empty()) {
      std::fprintf(stderr, "no row named %s\n", (profile + profileOne).c_str());
      return 1;
    }
    const Row& row = rows.front();
    for (long i = 0; i < iterations; ++i) {
      const Case& c = *row.order[static_cast<size_t>(i) % row.order.size()];
      benchmark::DoNotOptimize(profileFloor ? Floor(c) : Group(c));
    }
    return 0;
  }

  PrintTable(rows, rounds);
  PrintTinyEpisodeMemory(tinyEpisodeBytes);
  if (tableOnly) return 0;
  for (const Row& row : rows) {
    if (row.corpus) continue;
    benchmark::RegisterBenchmark(("Group/" + row.name).c_str(), BM_Group, &row.cases.front());
    benchmark::RegisterBenchmark(("Floor/" + row.name).c_str(), BM_Floor, &row.cases.front());
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
