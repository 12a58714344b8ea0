/*
 * Reads the plaintext tables into one map of code lists, then draws JSON requests from those
 * lists, one corpus after another. The lists are sorted and deduplicated between the two stages,
 * because Common intersects them and needs them in order. One generator with a fixed seed serves
 * every corpus in turn, so an extra draw in one corpus, or another scale, changes the requests of
 * those after it. The map gains entries while requests are drawn: fallbacks and intersections are
 * stored on first use. References into it stay valid, since std::map does not move its nodes.
 */
#include "ModeCorpus.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tarrow::bench {
namespace {

namespace fs = std::filesystem;

using Codes = std::vector<std::string>;
// Table key (a list name, or "group/set" of the trigger table) to its codes.
using Vocabulary = std::map<std::string, Codes>;

// A linear congruential generator: small, fast and repeatable from its seed, which is all that
// benchmark data needs.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    // Unsigned arithmetic wraps, so the state advances modulo 2^64.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so the top 31 bits are
    // returned.
    return static_cast<uint32_t>(state_ >> 33);
  }
  // Gives 0 to bound - 1. A bound of zero or less gives 0 and leaves the state as it was.
  int Below(int bound) { return bound <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(bound)); }
  // Both ends are included: Between(1, 6) is 1 + Below(6), so 1 to 6.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  // The list must not be empty, since Below(0) still gives index 0. CodesOf and Common ensure this
  // by adding a fallback code.
  const std::string& Pick(const Codes& codes) { return codes[static_cast<size_t>(Below(static_cast<int>(codes.size())))]; }

 private:
  uint64_t state_;
};

// Splits at every comma and drops carriage returns; quotes have no special meaning. "a,,b" gives
// "a", "" and "b", and an empty line gives one empty field, so the result has at least one
// element.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

// Adds column `code` of every row to the codes of the key that `key` makes
// of the row; rows whose key is empty are passed over.
template <typename Key>
bool ReadTable(const fs::path& path, bool skipHeader, size_t code, Key key, Vocabulary& vocabulary) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (skipHeader) std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields = Split(line);
    // Short rows are dropped before `key` runs, so a key function may read any column up to `code`
    // without a check of its own, but must check the size for later ones.
    if (fields.size() <= code || fields[code].empty()) continue;
    std::string name = key(fields);
    if (!name.empty()) vocabulary[name].push_back(fields[code]);
  }
  return true;
}

// The codes of `key`, deduplicated, or the one code `fallback` when the set
// has none, so that every draw finds something.
const Codes& CodesOf(Vocabulary& vocabulary, const std::string& key, const char* fallback) {
  // The lookup creates a missing entry and the fallback is stored in it, so later calls for this
  // key return the same list whatever fallback they pass.
  Codes& codes = vocabulary[key];
  if (codes.empty()) codes.push_back(fallback);
  return codes;
}

// The codes of `key` that `other` holds too, kept under a key of their own,
// or the one code `fallback` when there are none.
const Codes& Common(Vocabulary& vocabulary, const std::string& key, const std::string& other, const char* fallback) {
  // The intersection is worked out on the first call and found under the joined key afterwards,
  // which matters as each critical care request asks for it. A stored fallback counts as a result
  // too.
  Codes& common = vocabulary[key + "&" + other];
  if (common.empty()) {
    const Codes& a = vocabulary[key];
    const Codes& b = vocabulary[other];
    // Both inputs must be sorted, which Dedup sees to. For example 01, 02, 05 and 02, 05, 09 give
    // 02, 05.
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  }
  if (common.empty()) common.push_back(fallback);
  return common;
}

// std::unique removes only neighbouring duplicates, hence the sort first. Without this step a code
// found on many rows would be drawn more often than the others in its list.
void Dedup(Vocabulary& vocabulary) {
  for (auto& [key, codes] : vocabulary) {
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  }
}

// Nothing is escaped, so the text must hold no quote, backslash or control character.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Numbers are written as JSON strings too, such as "Age":"42".
std::string Field(const char* name, const std::string& value) { return Quoted(name) + ":" + Quoted(value); }

std::string Array(const char* name, const Codes& codes) {
  std::string out = Quoted(name) + ":[";
  for (size_t i = 0; i < codes.size(); ++i) out += (i > 0 ? "," : "") + Quoted(codes[i]);
  return out + "]";
}

// `episodes` is the finished objects joined by commas, without the enclosing brackets.
std::string Spell(const char* group, const std::string& id, const std::string& episodes) {
  return "{\"Group\":\"" + std::string(group) + "\",\"Spell\":{\"Id\":\"" + id + "\",\"Episodes\":[" + episodes + "]}}";
}

// A code that no list holds, for the few invalid codes of a real extract.
std::string InvalidCode(Random& random) { return std::string("Q") + char('A' + random.Below(26)) + std::to_string(random.Below(90)); }

// Draws the codes of one array item: mostly the whole list, sometimes the
// codes that reach the special tables, rarely an invalid one.
class CodeDraw {
 public:
  // `all` is kept by reference and must outlive this object; the lists in the vocabulary do.
  // `special` is owned, because callers pass temporaries.
  CodeDraw(const Codes& all, Codes special) : all_(all), special_(std::move(special)) {
    // With no special codes both branches of Draw pick from the whole list, so Pick never meets an
    // empty one here.
    if (special_.empty()) special_ = all_;
  }
  Codes Draw(Random& random, int count) const {
    Codes codes;
    for (int i = 0; i < count; ++i) {
      // Three in 1000 codes are invalid. Of the rest a quarter come from the special list, and
      // codes are drawn with replacement, so one item may repeat a code.
      if (random.Below(1000) < 3) {
        codes.push_back(InvalidCode(random));
      } else {
        codes.push_back(random.Chance(25) ? random.Pick(special_) : random.Pick(all_));
      }
    }
    return codes;
  }

 private:
  const Codes& all_;
  Codes special_;
};

// Copies the lists one after another. An unknown key adds nothing, and a code held by two lists
// appears twice, so it is drawn twice as often.
Codes Joined(Vocabulary& vocabulary, std::initializer_list<const char*> keys) {
  Codes joined;
  for (const char* key : keys) {
    const Codes& codes = vocabulary[key];
    joined.insert(joined.end(), codes.begin(), codes.end());
  }
  return joined;
}

// What the request builders share. The vocabulary is not const because CodesOf and Common store
// entries in it, and both CodeDraw members refer to lists inside it.
struct Draws {
  Vocabulary& v;
  CodeDraw diagnoses;
  CodeDraw procedures;
};

// One admitted care episode; the spell-wide fields come from `shared`.
std::string AdmittedEpisode(Random& random, Draws& d, int id, const std::string& shared) {
  Vocabulary& v = d.v;
  const Codes& specialty = CodesOf(v, "MAINSPEF", "100");
  // Kept in a variable because the treatment specialty repeats it in at least 80 percent of
  // episodes.
  std::string main = random.Pick(specialty);
  std::string out = "{" + Field("Id", std::to_string(id)) + "," + shared + "," +
                    Field("DISDEST", random.Pick(CodesOf(v, "DISDEST", "19"))) + "," +
                    Field("DISMETH", random.Pick(CodesOf(v, "DISMETH", "1"))) + "," +
                    Field("EpiDur", std::to_string(random.Chance(30) ? 0 : random.Between(1, 40))) + "," +
                    Field("MAINSPEF", main) + "," +
                    Field("TRETSPEF", random.Chance(80) ? main : random.Pick(CodesOf(v, "TRETSPEF", "100"))) + "," +
                    Field("NEOCARE", random.Pick(CodesOf(v, "NEOCARE", "8")));
  // The two day counts are left out of most episodes altogether, so requests vary in which fields
  // they have as well as in their values.
  if (random.Chance(10)) out += "," + Field("CRITICALCAREDAYS", std::to_string(random.Between(0, 5)));
  if (random.Chance(5)) out += "," + Field("SPCDAYS", std::to_string(random.Between(0, 5)));
  // Most episodes list a few codes; some list many.
  const int diagnoses = random.Chance(70) ? random.Between(1, 6) : random.Between(7, 20);
  // 35 percent have no procedure, about 49 percent (75 of the remaining 65) have one to four, and
  // about 16 percent have five to twelve. None gives an empty array, not a missing field.
  const int procedures = random.Chance(35) ? 0 : (random.Chance(75) ? random.Between(1, 4) : random.Between(5, 12));
  out += "," + Array("Diagnosis", d.diagnoses.Draw(random, diagnoses));
  out += "," + Array("Procedure", d.procedures.Draw(random, procedures));
  return out + "}";
}

std::string AdmittedSpell(Random& random, Draws& d, const std::string& id, int episodes) {
  Vocabulary& v = d.v;
  // Drawn once and copied into every episode, so the episodes of a spell agree on age, sex, class
  // and admission. One spell in ten is drawn from ages 0 and 1 alone, which the even draw over 1
  // to 99 would seldom or never give.
  const std::string shared = Field("Age", std::to_string(random.Chance(10) ? random.Below(2) : random.Between(1, 99))) +
                             "," + Field("SEX", random.Pick(CodesOf(v, "SEX", "1"))) + "," +
                             Field("CLASSPAT", random.Chance(85) ? std::string("1") : random.Pick(CodesOf(v, "CLASSPAT", "1"))) +
                             "," + Field("ADMISORC", random.Pick(CodesOf(v, "ADMISORC", "19"))) + "," +
                             Field("ADMIMETH", random.Pick(CodesOf(v, "ADMIMETH", "21")));
  std::string list;
  for (int n = 0; n < episodes; ++n) list += (n > 0 ? "," : "") + AdmittedEpisode(random, d, n + 1, shared);
  return Spell("APC", id, list);
}

// Most spells have one to three episodes, a few many more, up to 87.
int SpellLength(Random& random) {
  // The second test applies to the remaining 25 percent: 20 percent of spells get 4 to 10 episodes
  // and 5 percent get 11 to 87. The mean is 0.75 * 2 + 0.20 * 7 + 0.05 * 49, about 5.4 episodes.
  if (random.Chance(75)) return random.Between(1, 3);
  if (random.Chance(80)) return random.Between(4, 10);
  return random.Between(11, 87);
}

// A single record with no diagnoses; 30 percent of them have an empty procedure list.
std::string OutpatientAttendance(Random& random, Draws& d, const std::string& id) {
  Vocabulary& v = d.v;
  std::string main = random.Pick(CodesOf(v, "MAINSPEF", "100"));
  std::string record = "{" + Field("Id", "1") + "," + Field("Age", std::to_string(random.Between(0, 99))) + "," +
                       Field("SEX", random.Pick(CodesOf(v, "SEX", "1"))) + "," + Field("MAINSPEF", main) + "," +
                       Field("TRETSPEF", random.Chance(80) ? main : random.Pick(CodesOf(v, "TRETSPEF", "100"))) + "," +
                       Field("FIRSTATT", random.Pick(CodesOf(v, "FIRSTATT", "1"))) + "," +
                       Array("Procedure", d.procedures.Draw(random, random.Chance(30) ? 0 : random.Between(1, 12))) + "}";
  return Spell("NAC", id, record);
}

std::string EmergencyAttendance(Random& random, Draws& d, const std::string& id) {
  Vocabulary& v = d.v;
  // The empty special list makes CodeDraw use the whole list for every valid code.
  CodeDraw invest(CodesOf(v, "Invest", "01"), {});
  CodeDraw treat(CodesOf(v, "Treat", "01"), {});
  Codes investigations = invest.Draw(random, random.Between(0, 6));
  Codes treatments = treat.Draw(random, random.Between(0, 6));
  // Most attendances hold a pair that the combination table knows,
  // "I <investigation>+T <treatment>", among their other codes.
  const Codes& pairs = CodesOf(v, "EM/Combination", "I 01+T 01");
  const std::string& pair = random.Pick(pairs);
  // In "I 01+T 01" the separator is at 4: the investigation is the two characters from 2, and the
  // treatment starts at 7, after the three characters of "+T ".
  const size_t plus = pair.find("+T ");
  if (random.Chance(80) && pair.rfind("I ", 0) == 0 && plus != std::string::npos) {
    // The position may be anywhere from the front to the end, hence size + 1; an empty list gives
    // position 0. The pair is thus not always the first thing found.
    investigations.insert(investigations.begin() + random.Below(static_cast<int>(investigations.size()) + 1),
                          pair.substr(2, plus - 2));
    treatments.insert(treatments.begin() + random.Below(static_cast<int>(treatments.size()) + 1), pair.substr(plus + 3));
  }
  std::string record = "{" + Field("Id", "1") + "," + Field("Age", std::to_string(random.Between(0, 99))) + "," +
                       Field("AEPatGroup", random.Pick(CodesOf(v, "AEPatGroup", "10"))) + "," +
                       Array("Invest", investigations) + "," + Array("Treat", treatments) + "}";
  return Spell("EM", id, record);
}

// Meant for 0 to 99: 5 becomes "05", as the dates built from it need.
std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string AdultCriticalCare(Random& random, Draws& d, const std::string& id) {
  Vocabulary& v = d.v;
  // At most 27, so that the discharge day, days + 1, is no later than 28 February.
  const int days = random.Between(1, 27);
  // Each count is drawn on its own from 0 to `days`, so none exceeds the length of the stay,
  // though their sum may.
  auto part = [&] { return std::to_string(random.Between(0, days)); };
  std::string record = "{" + Field("Id", "1") + "," + Field("ACC_CCUF", random.Pick(CodesOf(v, "ACC_CCUF", "01"))) +
                       "," + Field("BCSD", part()) + "," + Field("ACSD", part()) + "," + Field("BRSD", part()) + "," +
                       Field("ARSD", part()) + "," + Field("RSD", part()) + "," + Field("NSD", part()) + "," +
                       Field("DSD", part()) + "," + Field("LSD", part()) + "," + Field("CCL2D", part()) + "," +
                       Field("CCL3D", part()) + "," + Field("CC_Start_Date", "20240201") + "," +
                       Field("CC_Discharge_Date", "202402" + TwoDigits(days + 1)) + "}";
  return Spell("ACC", id, record);
}

// Offset 0 is 1 March. Stays have at most 30 days, so the largest offset, 29, is 30 March.
std::string Day(int offset) { return "202403" + TwoDigits(offset + 1); }

// A paediatric or neonatal stay of one day per episode, in March.
std::string CriticalCareStay(Random& random, Draws& d, const char* group, const std::string& id) {
  Vocabulary& v = d.v;
  // Any group other than "NCC" is built as a paediatric stay.
  const bool neonatal = std::string(group) == "NCC";
  const int days = random.Between(1, 30);
  // Valid activities that the mode's own table groups; a few invalid ones.
  CodeDraw activity(Common(v, neonatal ? "NCC1/CCAC" : "PCC1/CCAC", "CCAC", "01"), {});
  // The date of the last episode, repeated in all of them: a three-day stay runs from 20240301 to
  // 20240303.
  const std::string discharge = Day(days - 1);
  // Unit and gestation are drawn once, since they must not change from day to day within a stay.
  const std::string unit = random.Pick(CodesOf(v, neonatal ? "NCC_CCUF" : "PCC_CCUF", neonatal ? "14" : "04"));
  const std::string gestation = random.Pick(CodesOf(v, "GestLen", "27"));
  std::string list;
  for (int day = 0; day < days; ++day) {
    std::string episode = "{" + Field("Id", std::to_string(day + 1)) + "," + Field("CCDate", Day(day)) + "," +
                          Field("DISDATE", discharge) + "," + Field("DISMETH", random.Pick(CodesOf(v, "DISMETH", "1"))) +
                          "," + Array("CCAC", activity.Draw(random, random.Between(1, 3)));
    if (neonatal) {
      // The age in days equals the day's offset, so the stay begins on the day of birth.
      episode += "," + Field("NCC_CCUF", unit) + "," + Field("Age_days", std::to_string(day)) + "," +
                 Field("GestLen", gestation) + "," + Field("PerWt", random.Chance(50) ? "0.850" : "1.720");
    } else {
      episode += "," + Field("PCC_CCUF", unit) + "," + Array("Procedure", d.procedures.Draw(random, random.Between(0, 3))) +
                 "," + Array("Diagnosis", d.diagnoses.Draw(random, random.Between(1, 4)));
    }
    list += (day > 0 ? "," : "") + episode + "}";
  }
  return Spell(group, id, list);
}

std::string RenalRecord(Random& random, Draws& d, const std::string& id) {
  Vocabulary& v = d.v;
  // One list serves all three virus fields, which are drawn independently of each other.
  const Codes& bbv = CodesOf(v, "RenalBBV", "NEG");
  std::string record = "{" + Field("Id", "1") + "," + Field("Age", std::to_string(random.Between(0, 99))) + "," +
                       Field("RenalMod", random.Pick(CodesOf(v, "RenalMod", "HD"))) + "," +
                       Field("RenalSite", random.Pick(CodesOf(v, "RenalSite", "HOSP"))) + "," +
                       Field("RenalAccess", random.Pick(CodesOf(v, "RenalAccess", "AVF"))) + "," +
                       Field("HCV", random.Pick(bbv)) + "," + Field("HBV", random.Pick(bbv)) + "," +
                       Field("HIV", random.Pick(bbv)) + "}";
  return Spell("NRD", id, record);
}

}  // namespace

std::vector<ModeCorpus> BuildCorpora(const std::string& plainDirectory, double scale, std::string& error) {
  const fs::path root(plainDirectory);
  Vocabulary v;
  // Reading stops at the first table that cannot be opened. The "list/" prefix keeps the names in
  // Lists.csv apart from equal names in ValidationLists.csv, which share the map.
  const bool read =
      ReadTable(root / "ValidationLists.csv", false, 1, [](const auto& f) { return f[0]; }, v) &&
      ReadTable(root / "Lists.csv", false, 1, [](const auto& f) { return "list/" + f[0]; }, v) &&
      // Trigger values by "group/set"; values whose row fails to group are kept apart.
      ReadTable(
          root / "TriggerAndRulesToHrg.csv", true, 2,
          [](const auto& f) { return f[0] + "/" + f[1] + (f.size() > 4 && f[4].rfind("UZ", 0) == 0 ? "/UZ" : ""); }, v) &&
      ReadTable(root / "Combination.csv", true, 0, [](const auto&) { return std::string("combination"); }, v);
  if (!read) {
    // An empty result is how the caller recognises failure; a successful call returns a corpus for
    // every `add` below.
    error = "cannot read the plaintext tables in " + plainDirectory;
    return {};
  }
  // Must come before any draw: Common needs sorted lists, and Joined copies the codes as they
  // stand.
  Dedup(v);
  // The whole lists give the bulk of the codes. The joined ones raise the share of codes that the
  // trigger sets, the combination table and the named lists hold, which even draws would seldom
  // pick from a long list.
  Draws d{v,
          CodeDraw(CodesOf(v, "ICD", "J181"), Joined(v, {"Core4/ICD", "ASSC1/ICD", "PBC1/ICD", "list/APC_CC_Codes",
                                                          "list/APC_TraumaSecondary", "list/PNCO"})),
          CodeDraw(CodesOf(v, "OPCS", "W371"),
                   Joined(v, {"URad/OPCS", "Uassess/OPCS", "UChem1/OPCS", "UChem2/OPCS", "UDrugs/OPCS", "URenal/OPCS",
                              "Urehab/OPCS", "URadiot1/OPCS", "Core4/OPCS", "ASSC1/OPCS", "combination", "list/Site",
                              "list/Approach", "list/MTPH", "list/PCC_Vent"}))};

  // Rounds down but gives at least one request: a scale of 0.5 makes 10,000 of 20,000, and a scale
  // of 0 makes one.
  auto count = [scale](int n) { return std::max(1, static_cast<int>(n * scale)); };
  Random random(20261224);
  std::vector<ModeCorpus> corpora;
  auto add = [&](const char* name, int n, auto draw) {
    // This reference holds only until the next emplace_back, which may move the corpora, so each
    // one is filled before the next is added.
    ModeCorpus& corpus = corpora.emplace_back();
    corpus.name = name;
    // The running number in the id, as in "NAC-0", keeps requests distinct even when all their
    // drawn fields agree.
    for (int i = 0; i < count(n); ++i) corpus.requests.push_back(draw(std::string(name) + "-" + std::to_string(i)));
  };
  // 20,000 distinct requests per corpus: together they hold far more table
  // entries and request bytes than the caches do.
  constexpr int kRequests = 20000;
  // The benchmark finds a row's target by these names, so a corpus renamed here alone would lose
  // its target and verdict.
  add("APC/1-episode", kRequests, [&](const std::string& id) { return AdmittedSpell(random, d, id, 1); });
  // The length is drawn before the spell's own fields, since arguments are evaluated before the
  // call.
  add("APC/spells", kRequests, [&](const std::string& id) { return AdmittedSpell(random, d, id, SpellLength(random)); });
  add("NAC", kRequests, [&](const std::string& id) { return OutpatientAttendance(random, d, id); });
  add("EM", kRequests, [&](const std::string& id) { return EmergencyAttendance(random, d, id); });
  add("ACC", kRequests, [&](const std::string& id) { return AdultCriticalCare(random, d, id); });
  add("PCC", kRequests, [&](const std::string& id) { return CriticalCareStay(random, d, "PCC", id); });
  add("NCC", kRequests, [&](const std::string& id) { return CriticalCareStay(random, d, "NCC", id); });
  add("NRD", kRequests, [&](const std::string& id) { return RenalRecord(random, d, id); });
  return corpora;
}

}  // namespace tarrow::bench
