// The bundled admitted care spell examples against the bundled sample
// reference set, end to end: unbundled and palliative HRGs with their day
// counts, SSC, PBC and BP codes, and multi-episode spells with their dominant
// episode, assembled lists and spell checks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/PluginHost.h"
#include "support/ResponseView.h"

namespace tarrow {
namespace {

using testing::PluginHost;
using testing::ResponseView;

// What one line of the examples file must give. Only the spell fields listed in a row are
// compared, so a field left out of the row goes unchecked.
struct Expected {
  const char* id;
  bool success;
  std::vector<std::pair<const char*, const char*>> spell;  // "<absent>" for a field left out
  // Compared whole and in order, so an unlisted error fails the test too. The spell without
  // episodes expects two: the episode limit message and then the zero episode one.
  std::vector<std::string> spellErrors = {};
  // The one episode flagged "1"; the others must have "0". The value -1 matches no index and suits
  // a spell without episodes.
  int reportingEpisode = 0;  // 0-based
  // Left empty, it requires the first episode to have no errors, even where the spell fails:
  // APCS-specialty-uz01z expects success false and no episode error.
  std::vector<std::string> firstEpisodeErrors = {};
};

// In the order of the file.
const std::vector<Expected> kExamples = {
    {"APCS-rehab-12", true, {{"HRG", "DZ11Z"}, {"UnbundledHRG", "[VC04Z*12]"}, {"EpiDur", "8"}}},
    {"APCS-rehab-none", true, {{"UnbundledHRG", "[VC04Z*1]"}}},
    {"APCS-palliative-specialty", true, {{"UnbundledHRG", "[SD01A*5]"}, {"EpiDur", "4"}}},
    {"APCS-palliative-days", true, {{"UnbundledHRG", "[SD03A*3]"}}},
    {"APCS-palliative-none", true, {{"UnbundledHRG", "<absent>"}}},
    {"APCS-unbundled-order", true, {{"UnbundledHRG", "[VC90Z,NZ15Z,SC01Z,LE01A]"}}},
    {"APCS-unbundled-uz05",
     false,
     {{"HRG", "UZ01Z"}, {"UnbundledHRG", "[UZ01Z]"}, {"SpellSSC", "<absent>"}},
     {},
     0,
     {"Procedure|UZ05 - Invalid procedure for Casemix grouping purposes|X729|0"}},
    {"APCS-specialty-uz01z", false, {{"HRG", "UZ01Z"}, {"UnbundledHRG", "[UZ01Z]"}}},
    {"APCS-codes", true, {{"HRG", "ED26Z"}, {"SpellSSC", "[NCBPS13A]"}, {"BP", "[BPCAB01]"}, {"PBC", "PBC10A"}}},
    {"APCS-pbc-default", true, {{"HRG", "FZ18E"}, {"PBC", "PBC02U1"}, {"BP", "<absent>"}}},
    {"APCS-spell-procedure",
     true,
     {{"HRG", "ED26Z"},
      {"EpiCount", "3"},
      {"EpiDur", "7"},
      {"PDiag", "I219"},
      {"SDiag", "E119"},
      {"Diagnosis", "[I219,E119,J181,J181,]"},
      {"Procedure", "[|,K401,|]"},
      {"UnbundledHRG", "[VC04Z*2]"},
      {"SpellSSC", "[NCBPS13A]"},
      {"BP", "[BPCAB01]"},
      {"PBC", "PBC10A"},
      {"AdmiType", "NON"},
      {"AgeType", "Adult"}},
     {},
     1},
    {"APCS-spell-diagnosis", true, {{"HRG", "EB10Z"}, {"Diagnosis", "[I219,K359,J181,K359]"}, {"EpiDur", "12"}}, {}, 2},
    {"APCS-spell-trauma",
     true,
     {{"HRG", "VA02Z"}, {"PDiag", "S720"}, {"SpellSSC", "[NCBPS34B,NCBPS34A,NCBPS13A]"}, {"BP", "<absent>"}}},
    {"APCS-spell-inconsistent",
     false,
     {{"HRG", "UZ01Z"}, {"GroupingMethodFlag", "U"}, {"SpellSSC", "<absent>"}, {"BP", "<absent>"}},
     {"SEX|is inconsistent in spell||"}},
    {"APCS-spell-ages",
     false,
     {{"HRG", "UZ01Z"}},
     {"Age|rises by more than expected in the spell||", "Id|is not unique in the spell||"}},
    {"APCS-spell-empty",
     false,
     {{"HRG", "UZ01Z"}, {"EpiCount", "0"}, {"UnbundledHRG", "<absent>"}},
     {"|Spell exceeds 87 episodes||", "SPELL|Zero episode spell||"},
     -1},
};

// Requests and rows are paired by position, so an example added, removed or moved in the file
// needs the same change in kExamples.
TEST(ApcSpellExamplesTest, ExamplesGroupAgainstTheSampleSet) {
  const PluginHost& host = PluginHost::Get();
  // The reference set has to be prepared before the first request, as the expected codes hold only
  // for the sample set.
  ASSERT_TRUE(host.Prepare(testing::SampleRefdata()));
  std::ifstream examples(std::string(TARROW_SOURCE_DIR) + "/examples/apc-spell.jsonl");
  ASSERT_TRUE(examples) << "examples/apc-spell.jsonl is missing";

  size_t line = 0;
  for (std::string request; std::getline(examples, request); ++line) {
    // Checked before kExamples is indexed, as a file longer than the table would read past its
    // end.
    ASSERT_LT(line, kExamples.size()) << "an example without expectations: " << request;
    const Expected& expected = kExamples[line];
    const std::string text = host.Process(request);
    const ResponseView response(text);
    // Puts the id and the whole reply into each failure message below.
    SCOPED_TRACE(std::string(expected.id) + ": " + text);
    // Stops at the first id that does not match: once a line is out of step, the later comparisons
    // would be made against the wrong rows.
    ASSERT_EQ(response.spellField("Id"), expected.id);
    EXPECT_EQ(response.success(), expected.success);
    for (const auto& [name, value] : expected.spell) EXPECT_EQ(response.spellField(name), value) << name;
    EXPECT_EQ(response.spellErrors(), expected.spellErrors);
    for (size_t i = 0; i < response.episodeCount(); ++i) {
      // APCS-spell-procedure has three episodes and reporting episode 1, so its flags must read 0,
      // 1, 0.
      EXPECT_EQ(response.field(i, "SpellReportFlag"), static_cast<int>(i) == expected.reportingEpisode ? "1" : "0")
          << "episode " << i;
    }
    if (response.episodeCount() > 0) EXPECT_EQ(response.episodeErrors(0), expected.firstEpisodeErrors);
  }
  // The loop sees only lines that exist, so a file that ends early shows up here, where line holds
  // the number of requests read.
  EXPECT_EQ(line, kExamples.size()) << "an expected example is missing from the file";
}

}  // namespace
}  // namespace tarrow
