// What a request of many tiny distinct episodes costs: memory in proportion
// to its bytes, measured as the kernel counts the process's resident pages, and
// answers the same as when every episode holds a record of its own.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/PluginHost.h"

// Sanitizers keep freed memory and shadow every byte: resident memory then
// measures them, not the plug-in.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace tarrow::testing {
namespace {

// A line of /proc/self/status such as "VmHWM:  1234 kB", in bytes; -1 when absent.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

// Starts the resident high-water mark again from the pages resident now.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

std::string Spell(const std::string& mode, const std::vector<std::string>& episodes) {
  std::string request = R"({"Group":")" + mode + R"(","Spell":{"Id":"S","Episodes":[)";
  for (size_t i = 0; i < episodes.size(); ++i) request += (i == 0 ? "" : ",") + episodes[i];
  return request + "]}}";
}

const char kEpisode[] =
    R"({"Id":"1","Age":"67","SEX":"2","CLASSPAT":"1","ADMISORC":"19","ADMIMETH":"21","DISDEST":"19","DISMETH":"1",)"
    R"("EpiDur":"9","MAINSPEF":"110","TRETSPEF":"110","NEOCARE":"8","Diagnosis":["S720","E119"],"Procedure":["W371","Z941"])";

TEST(EpisodeMemory, ManyTinyEpisodesTakeMemoryInProportionToTheirBytes) {
  const PluginHost& host = PluginHost::Get();
  ASSERT_TRUE(host.Prepare(SampleRefdata()));
  if (kSanitized) GTEST_SKIP() << "resident memory under a sanitizer is the sanitizer's";
  if (StatusBytes("VmHWM") < 0 || !ResetPeak()) GTEST_SKIP() << "no resettable peak of resident memory here";
  constexpr int64_t kAllowance = 6 << 20;
  // Every episode is distinct (its own "Id"), so none shares a record with
  // another and each costs a record of its own: its items, derived ones
  // included, and the errors it gets. Each mode is held to what it takes
  // today, measured with 100,000 episodes (APC 110, NAC 73, EM 48, ACC 90,
  // NRD 71, PCC 58, NCC 59 times the request; full APC episodes 16,
  // repeated ones 59), with about a tenth to spare. APC, which derives the
  // most items and gives a tiny episode eleven "is blank" errors, takes the
  // most. Repeated episodes share one record, and take far less.
  struct Case {
    const char* mode;
    const char* body;  // every episode's, after its distinct "Id"
    size_t count;
    int64_t factor;  // the most memory may take, in bytes per byte of request
    bool repeated = false;  // every episode "{}", the same
  };
  const Case cases[] = {
      {"APC", "", 100000, 122}, {"APC", kEpisode + 9, 20000, 18}, {"NAC", "", 100000, 81},
      {"EM", "", 100000, 53},   {"ACC", "", 100000, 100},        {"NRD", "", 100000, 79},
      {"PCC", "", 100000, 64},  {"NCC", "", 100000, 66},         {"APC", "", 300000, 65, true},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.mode) + (c.repeated        ? " repeated episodes"
                                                    : *c.body != '\0' ? " full episodes"
                                                                      : " tiny episodes");
    std::vector<std::string> episodes;
    for (size_t i = 0; i < c.count; ++i)
      episodes.push_back(c.repeated ? "{}" : R"({"Id":")" + std::to_string(i) + "\"" + c.body + "}");
    const std::string request = Spell(c.mode, episodes);
    episodes = {};
    // A small buffer: the answer is counted, not kept, so only the plug-in's own memory is measured.
    std::vector<char> buffer(256);
    // Free memory the heap still holds would be reused unseen by the peak.
    malloc_trim(0);
    ASSERT_TRUE(ResetPeak());
    const int64_t before = StatusBytes("VmRSS");
    const int32_t result = host.ProcessInto(request.c_str(), buffer.data(), buffer.size());
    const int64_t peak = StatusBytes("VmHWM");
    EXPECT_GT(result, 3) << name;
    EXPECT_LE(peak - before, c.factor * static_cast<int64_t>(request.size()) + kAllowance)
        << name << ": " << request.size() << " bytes of request, "
        << static_cast<double>(peak - before) / static_cast<double>(request.size()) << " times";
  }
}

// The answer to a spell of these episode bodies (each without its closing
// brace), checked against the same spell whose episodes each carry a distinct
// item no rule reads, so that none shares a record.
std::string SameWhenDistinct(const PluginHost& host, const char* mode, const std::vector<std::string>& bodies,
                             const std::string& name) {
  std::vector<std::string> repeated;
  std::vector<std::string> distinct;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string& body = bodies[i];
    repeated.push_back(body + "}");
    distinct.push_back(body + (body == "{" ? "" : ",") + R"("Tag":")" + std::to_string(i) + "\"}");
  }
  const std::string answer = host.Process(Spell(mode, repeated));
  EXPECT_EQ(answer, host.Process(Spell(mode, distinct))) << name;
  return answer;
}

// Repeated episodes of a long spell share one grouped record; the answer is
// what it is when each episode has its own, which an item no rule reads
// ("Tag", distinct in every episode) forces.
TEST(EpisodeMemory, RepeatedEpisodesAnswerAsDistinctOnesDo) {
  const PluginHost& host = PluginHost::Get();
  ASSERT_TRUE(host.Prepare(SampleRefdata()));
  const std::string other =
      R"({"Id":"2","Age":"67","SEX":"2","CLASSPAT":"1","ADMISORC":"19","ADMIMETH":"21","DISDEST":"19","DISMETH":"1",)"
      R"("EpiDur":"4","MAINSPEF":"300","TRETSPEF":"300","NEOCARE":"8","Diagnosis":["J181","I10X"])";
  struct Case {
    const char* name;
    std::vector<std::string> bodies;  // each episode without its closing brace
  };
  std::vector<std::string> dominantRepeated(60, kEpisode);
  dominantRepeated.insert(dominantRepeated.begin(), 40, other);
  std::vector<std::string> alternating;
  for (int i = 0; i < 120; ++i) alternating.push_back(i % 3 == 0 ? std::string(kEpisode) : other);
  const Case cases[] = {
      {"empty episodes", std::vector<std::string>(100, "{")},
      {"the dominant episode repeated", dominantRepeated},
      {"two kinds alternating", alternating},
      {"a spell of the limit", std::vector<std::string>(87, kEpisode)},
  };
  for (const Case& c : cases) {
    const std::string answer = SameWhenDistinct(host, "APC", c.bodies, c.name);
    EXPECT_NE(answer.find(R"("SpellReportFlag":"1")"), std::string::npos) << c.name;
  }

  // The modes whose episodes group each on its own.
  const std::pair<const char*, const char*> others[] = {
      {"NAC", R"({"Id":"1","Age":"45","SEX":"1","MAINSPEF":"300","TRETSPEF":"300","FIRSTATT":"1")"},
      {"EM", R"({"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"])"},
      {"ACC", R"({"Id":"1","ACC_CCUF":"01","BCSD":"2","ACSD":"0","BRSD":"1","ARSD":"3","RSD":"2","NSD":"0","DSD":"0",)"
              R"("LSD":"0","CCL2D":"1","CCL3D":"4","CC_Start_Date":"20240226","CC_Discharge_Date":"20240301")"},
      {"NRD", R"({"Id":"1","Age":"64","RenalMod":"HD","RenalSite":"HOSP","RenalAccess":"AVF","HCV":"NEG","HBV":"NEG")"
              R"(,"HIV":"NEG")"},
  };
  for (const auto& [mode, episode] : others) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 120; ++i) bodies.push_back(i % 4 == 1 ? "{" : episode);
    SameWhenDistinct(host, mode, bodies, mode);
  }
}

}  // namespace
}  // namespace tarrow::testing
