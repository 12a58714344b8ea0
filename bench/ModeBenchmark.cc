// Requests per second of every grouping mode through CS_Process, on the
// generated reference set of real-world size, beside the floor of each
// request: parsing the same text with RapidJSON and writing a response of
// the same length with its writer into a buffer, with no grouping at all.
//
// The plug-in is called through its C exports, linked as the shared library
// a host loads. After the Google Benchmark entries a table gives both rates
// and their ratio, measured in alternating rounds so that the two sides of
// every ratio share the machine's conditions. Targets: one-episode APC at
// 100,000 requests per second or more; every mode within 3x of its floor.
//
// Flags besides Google Benchmark's:
//   --dump=FILE        write the requests as JSON Lines and stop
//   --profile=NAME     group only that request, --iterations times, without
//   --iterations=N     timing: a steady loop for callgrind
//   --profile-floor    with --profile, run that request's floor instead
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSet.h"
#include "ModeRequests.h"
#include "plugin/Exports.h"
#include "plugin/FixedBufferStream.h"

namespace {

using tarrow::bench::ModeRequest;

constexpr uint64_t kBufferSize = 1 << 20;

struct Case {
  ModeRequest request;
  rapidjson::Document response;  // the plug-in's answer, replayed by the floor
};

std::vector<char>& Buffer() {
  static std::vector<char> buffer(kBufferSize);
  return buffer;
}

int32_t Group(const Case& c) { return CS_Process(0, c.request.json.c_str(), Buffer().data(), kBufferSize); }

// What any host of RapidJSON pays for one request: the same parse the
// plug-in does, and a response of the same length written into a buffer.
uint64_t Floor(const Case& c) {
  rapidjson::Document request;
  request.Parse<rapidjson::kParseIterativeFlag>(c.request.json.c_str());
  benchmark::DoNotOptimize(request.HasParseError());
  tarrow::FixedBufferStream stream(Buffer().data(), kBufferSize);
  rapidjson::Writer<tarrow::FixedBufferStream> writer(stream);
  c.response.Accept(writer);
  return stream.position();
}

void BM_Group(benchmark::State& state, const Case* c) {
  for (auto _ : state) benchmark::DoNotOptimize(Group(*c));
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Floor(benchmark::State& state, const Case* c) {
  for (auto _ : state) benchmark::DoNotOptimize(Floor(*c));
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Best seconds per call over `rounds` rounds of the two sides, alternating.
template <typename A, typename B>
std::pair<double, double> SideBySide(int rounds, A a, B b) {
  auto perCall = [](auto work) {
    // Enough calls for about 20 ms a round.
    int calls = 1;
    for (;;) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(work());
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > 0.02 || calls >= (1 << 24)) return seconds / calls;
      calls *= seconds > 0.002 ? 2 : 10;
    }
  };
  double bestA = 1e30, bestB = 1e30;
  for (int round = 0; round < rounds; ++round) {
    bestA = std::min(bestA, perCall(a));
    bestB = std::min(bestB, perCall(b));
  }
  return {bestA, bestB};
}

void PrintTable(const std::vector<Case>& cases) {
  std::printf("\n%-16s %8s %14s %14s %8s  %s\n", "request", "bytes in", "grouped req/s", "floor req/s", "ratio",
              "target");
  for (const Case& c : cases) {
    auto [group, floor] = SideBySide(7, [&] { return Group(c); }, [&] { return Floor(c); });
    const double ratio = group / floor;
    std::string target = ratio <= 3.0 ? "<= 3x: met" : "<= 3x: MISSED";
    if (c.request.name == "APC/1-episode") target += 1.0 / group >= 100000.0 ? ", >= 100k/s: met" : ", >= 100k/s: MISSED";
    std::printf("%-16s %8zu %14.0f %14.0f %7.2fx  %s\n", c.request.name.c_str(), c.request.json.size(), 1.0 / group,
                1.0 / floor, ratio, target.c_str());
  }
}

// Groups every request once and keeps its response for the floor. False when
// a request fails to group: a benchmark of a failing path measures the
// wrong thing.
bool Load(std::vector<Case>& cases, const std::string& only) {
  bool allGrouped = true;
  for (ModeRequest& request : tarrow::bench::ModeRequests()) {
    if (!only.empty() && request.name != only) continue;
    Case& c = cases.emplace_back();
    c.request = std::move(request);
    int32_t length = Group(c);
    if (length <= 0 || static_cast<uint64_t>(length) > kBufferSize) {
      std::fprintf(stderr, "%s: no response\n", c.request.name.c_str());
      return false;
    }
    c.response.Parse(Buffer().data());
    const bool grouped = !c.response.HasParseError() && c.response.IsObject() && c.response.HasMember("Success") &&
                         c.response["Success"].IsTrue() && std::strstr(Buffer().data(), "UZ01Z") == nullptr;
    if (!grouped) {
      std::fprintf(stderr, "%s did not group: %s\n", c.request.name.c_str(), Buffer().data());
      allGrouped = false;
    } else if (Floor(c) != static_cast<uint64_t>(length)) {
      std::fprintf(stderr, "%s: the floor writes a response of another length\n", c.request.name.c_str());
      allGrouped = false;
    }
  }
  return allGrouped;
}

const char* FlagValue(const char* arg, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dump, profile;
  long iterations = 100000;
  bool profileFloor = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (const char* v = FlagValue(argv[i], "--dump")) {
      dump = v;
    } else if (const char* v = FlagValue(argv[i], "--profile")) {
      profile = v;
    } else if (std::strcmp(argv[i], "--profile-floor") == 0) {
      profileFloor = true;
    } else if (const char* v = FlagValue(argv[i], "--iterations")) {
      iterations = std::atol(v);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!dump.empty()) {
    std::ofstream out(dump, std::ios::binary);
    for (const ModeRequest& request : tarrow::bench::ModeRequests()) out << request.json << '\n';
    return out ? 0 : 1;
  }

  tarrow::bench::BenchSet set;
  std::string error;
  if (!tarrow::bench::BuildBenchSet(TARROW_SAMPLE_DATA, set, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const bool prepared = CS_Prepare(set.enciphered.c_str());
  tarrow::bench::RemoveBenchSet(set);
  if (!prepared) {
    std::fprintf(stderr, "CS_Prepare failed on the generated reference set\n");
    return 1;
  }
  std::vector<Case> cases;
  cases.reserve(16);
  if (!Load(cases, profile)) return 1;

  if (!profile.empty()) {
    if (cases.empty()) {
      std::fprintf(stderr, "no request named %s\n", profile.c_str());
      return 1;
    }
    for (long i = 0; i < iterations; ++i) {
      benchmark::DoNotOptimize(profileFloor ? Floor(cases.front()) : Group(cases.front()));
    }
    return 0;
  }

  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("Group/" + c.request.name).c_str(), BM_Group, &c);
    benchmark::RegisterBenchmark(("Floor/" + c.request.name).c_str(), BM_Floor, &c);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable(cases);
  return 0;
}
