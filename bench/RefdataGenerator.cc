/*
 * Builds six CSV tables in memory as text and writes each one after the rows of its sample table.
 * Codes, rule names and list names are computed from an index, so the tables refer to each other
 * simply by calling the same naming function with an index in the same range. Choices that need
 * variety come from one seeded generator that is passed from table to table, so an added or
 * removed draw changes everything random that follows it.
 */
#include "RefdataGenerator.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarrow::bench {
namespace {

namespace fs = std::filesystem;

// At 12,000 the last character of DiagnosisCode is still '0', since it first moves on at index
// 26,000.
constexpr int kDiagnoses = 12000;
// ProcedureCode keeps three digits up to index 12,999; 8,999 gives D846.
constexpr int kProcedures = 9000;
constexpr int kRules = 3000;
// Limits the Core1 rows by stopping the procedure loop in Triggers. A value takes 2.25 rows on
// average, so the diagnoses use about 27,000 and the last procedures may get no Core1 row.
constexpr int kTriggerRows = 45000;
constexpr int kCombinations = 2000;
constexpr int kValuedLists = 60;
constexpr int kCodesPerValuedList = 600;

// A small deterministic generator; the quality of the numbers is no concern.
class Random {
 public:
  // The multiplication wraps at 64 bits, which is well defined for unsigned values. Only the top
  // 31 bits are returned, because the low bits of such a generator repeat in short cycles.
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // Gives 0 to bound - 1. The bound must be positive, as zero would divide by zero.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<uint32_t>(bound)); }

 private:
  // The fixed seed is what makes the rows repeat from run to run.
  uint64_t state_ = 20240401;
};

// Pads but never cuts: 7 at width 3 gives "007", and 1234 stays "1234". The size test keeps the
// unsigned subtraction from wrapping.
std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<size_t>(width) ? width - text.size() : 0, '0') + text;
}

// Letter, three digits and a fourth character: A000 to Z461 and a digit.
std::string DiagnosisCode(int i) { return std::string(1, char('A' + i % 26)) + Padded(i / 26 % 1000, 3) + char('0' + i / 26000 % 10); }
// Letter and three digits from 500 up, clear of the sample's procedure codes.
std::string ProcedureCode(int i) { return std::string(1, char('A' + i % 26)) + Padded(500 + i / 26, 3); }
std::string RuleName(int i) { return "BenchRule" + Padded(i, 4); }
// Lists writes under these names and RuleDefs refers to them, both for indexes below kValuedLists.
std::string ListName(int i) { return (i % 5 == 0 ? "BenchDiag_CC_" : "BenchList") + Padded(i, 3); }
// Index 1234 gives OJ70E. The letter pair repeats every 520 indexes, but the digits have shifted
// by then, so the 2,000 codes in use are all different. The first letter stays within A to T.
std::string Hrg(int i) { return std::string(1, char('A' + i % 20)) + char('A' + i / 20 % 26) + Padded(i % 97, 2) + char('A' + i % 5); }

std::string ReadSample(const std::string& sampleDirectory, const std::string& table) {
  // A file that cannot be opened reads as empty text, which the caller accepts as having no
  // sample.
  std::ifstream in(fs::path(sampleDirectory) / (table + ".csv"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Without a final newline the first generated row would run on from the last sample row.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// The generated codes join the lists that the modes validate against, so
// that requests drawn from them reach tables of real-world size.
std::string ValidationLists() {
  std::string out;
  for (int i = 0; i < kDiagnoses; ++i) out += "ICD," + DiagnosisCode(i) + "\n";
  for (int i = 0; i < kProcedures; ++i) out += "OPCS," + ProcedureCode(i) + "\n";
  for (int i = 0; i < 200; ++i) out += "BenchSpecialty," + Padded(100 + i, 3) + "\n";
  return out;
}

std::string Lists(Random& random) {
  std::string out;
  for (int i = 0; i < kDiagnoses; ++i) out += "DiagHier," + DiagnosisCode(i) + "," + std::to_string(1 + i % 9) + "\n";
  for (int i = 0; i < kProcedures; ++i) out += "ProcHier," + ProcedureCode(i) + "," + std::to_string(1 + i % 9) + "\n";
  // Complications, secondary trauma and multiple-trauma procedures, so that
  // some drawn codes reach the rules that read them.
  for (int i = 0; i < kDiagnoses; i += 7) out += "APC_CC_Codes," + DiagnosisCode(i) + ",1\n";
  // The strides let lists overlap: index 126 is on this one and is also a multiple of 7, so W0040
  // is in APC_CC_Codes too.
  for (int i = 3; i < kDiagnoses; i += 41) out += "APC_TraumaSecondary," + DiagnosisCode(i) + ",1\n";
  for (int i = 5; i < kProcedures; i += 37) out += "MTPH," + ProcedureCode(i) + "," + std::to_string(1 + i % 5) + "\n";
  // This split at 1,000 matches Triggers, where diagnoses draw groups from 0 to 999 and procedures
  // from 1,000 to 1,999.
  for (int i = 0; i < 1000; ++i) out += "HRG_D_Prec," + Hrg(i) + "," + std::to_string(1 + i % 9) + "\n";
  for (int i = 1000; i < 2000; ++i) out += "HRG_P_Prec," + Hrg(i) + "," + std::to_string(1 + i % 9) + "\n";
  for (int list = 0; list < kValuedLists; ++list) {
    bool diagnoses = list % 2 == 0;
    for (int k = 0; k < kCodesPerValuedList; ++k) {
      // Codes are drawn with replacement, so one can appear twice in a list with different values.
      std::string code = diagnoses ? DiagnosisCode(random.Below(kDiagnoses)) : ProcedureCode(random.Below(kProcedures));
      out += ListName(list) + "," + code + "," + std::to_string(random.Below(9) + 1) + "\n";
    }
  }
  return out;
}

std::string RuleDefs(Random& random) {
  static const char* const kTypes[] = {"DataItemInList", "DataItemInList", "DataItemInList", "NestedDataItemInList",
                                       "SumListValues", "AllDataItemInList"};
  static const char* const kItems[] = {"Diagnosis", "Procedure", "Age", "Sex", "ADMIMETH", "EpiDur"};
  std::string out;
  for (int rule = 0; rule < kRules; ++rule) {
    int clauses = 1 + random.Below(4);
    for (int c = 0; c < clauses; ++c) {
      const char* item = kItems[random.Below(6)];
      // The second number is this one plus 0 to 11, so the range never runs backwards; 2 with a
      // draw of 5 gives 2 to 7.
      int from = 1 + random.Below(3);
      out += RuleName(rule) + "," + kTypes[random.Below(6)] + "," + item + "," + std::to_string(from) + "," +
             std::to_string(from + random.Below(12)) + "," + (c % 2 == 0 ? "" : std::to_string(random.Below(4))) + "," +
             ListName(random.Below(kValuedLists)) + "\n";
    }
  }
  return out;
}

// The rows of one trigger value: one or two gates of one or two rows each
// under generated rules, ending in a row that always passes so that
// every value groups.
void TriggerRows(Random& random, const std::string& prefix, int hrgFrom, int& rows, std::string& out) {
  int gates = 1 + random.Below(2);
  for (int g = 0; g < gates; ++g) {
    const bool last = g + 1 == gates;
    // Gates before the last draw from the first 200 rules only, so the same gate rules recur
    // across many trigger values.
    std::string gateRule = last ? "TRUE" : RuleName(random.Below(200));
    int entries = 1 + random.Below(2);
    for (int e = 0; e < entries; ++e, ++rows) {
      // Only the final row of the final gate is TRUE in both rule columns. A value gets between
      // one and four rows.
      std::string rowRule = last && e + 1 == entries ? "TRUE" : RuleName(random.Below(kRules));
      std::string detail = random.Below(10) == 0 ? "Grouped by procedure hierarchy and complexity score" : "";
      out += prefix + rowRule + "," + Hrg(hrgFrom + random.Below(1000)) + ",," + gateRule + "," + detail + "\n";
    }
  }
}

// Core diagnosis and procedure triggers for the generated codes, and smaller
// unbundling, trauma, SSC, PBC and best-practice tables over some of them.
std::string Triggers(Random& random) {
  std::string out;
  int rows = 0;
  for (int i = 0; i < kDiagnoses; ++i) TriggerRows(random, "Core1,ICD," + DiagnosisCode(i) + ",", 0, rows, out);
  // The limit is tested between values, so the count can pass it by up to three rows.
  for (int i = 0; i < kProcedures && rows < kTriggerRows; ++i) {
    TriggerRows(random, "Core1,OPCS," + ProcedureCode(i) + ",", 1000, rows, out);
  }
  static const char* const kUnbundled[] = {"URad", "Uassess", "UChem1", "UDrugs", "URenal", "Urehab"};
  // A step of 23 moves back one place in the six names each time: index 11 gives Urehab, 34 gives
  // URenal.
  for (int i = 11; i < kProcedures; i += 23) {
    out += std::string(kUnbundled[i % 6]) + ",OPCS," + ProcedureCode(i) + ",TRUE," + Hrg(random.Below(2000)) + ",,TRUE,\n";
  }
  // RuleDefs generates no rule called APC_MULTITRAUMA, so these rows rely on a definition from
  // elsewhere.
  for (int i = 3; i < kDiagnoses; i += 53) out += "Core4,ICD," + DiagnosisCode(i) + ",APC_MULTITRAUMA,VA01Z,,TRUE,\n";
  for (int i = 5; i < kProcedures; i += 61) out += "Core4,OPCS," + ProcedureCode(i) + ",TRUE,VA02Z,,TRUE,\n";
  for (int i = 1; i < kDiagnoses; i += 29) out += "ASSC1,ICD," + DiagnosisCode(i) + ",TRUE,NCBPS" + Padded(i % 40, 2) + "A,,TRUE,\n";
  for (int i = 2; i < kProcedures; i += 31) out += "ASSC1,OPCS," + ProcedureCode(i) + ",TRUE,NCBPS" + Padded(i % 40, 2) + "B,,TRUE,\n";
  // Only multiples of 5 get here, so the remainder by 30 yields six codes, PBC00A to PBC25A.
  for (int i = 0; i < kDiagnoses; i += 5) out += "PBC1,ICD," + DiagnosisCode(i) + ",TRUE,PBC" + Padded(i % 30, 2) + "A,,TRUE,\n";
  for (int i = 0; i < 2000; i += 13) out += "ABP1,HRG7," + Hrg(i) + ",TRUE,BP" + Padded(i % 50, 3) + ",,TRUE,\n";
  return out;
}

std::string Combinations(Random& random) {
  std::string out;
  for (int i = 0; i < kCombinations; ++i) {
    out += ProcedureCode(random.Below(kProcedures)) + "," + RuleName(random.Below(kRules)) + "," +
           ProcedureCode(random.Below(kProcedures)) + "\n";
  }
  return out;
}

std::string Codes() {
  std::string out;
  for (int i = 0; i < 2000; ++i) out += "HRG6,40," + Hrg(i) + ",Healthcare resource group number " + std::to_string(i) + "\n";
  // No generated group starts with U, so these codes cannot clash with those above.
  for (int i = 0; i < 30; ++i) out += "HRG6,40,UZ" + Padded(i, 2) + "Z,Grouping failure number " + std::to_string(i) + "\n";
  for (int i = 0; i < 1000; ++i) out += "HRG6,41," + Hrg(i) + ",Attribute text that the loader skips\n";
  return out;
}

}  // namespace

bool GenerateReferenceSet(const std::string& sampleDirectory, const std::string& plainDirectory, std::string& error) {
  std::error_code code;
  fs::create_directories(plainDirectory, code);
  if (code) {
    error = "cannot create " + plainDirectory + ": " + code.message();
    return false;
  }
  Random random;
  // Braced initialisers are evaluated left to right, which fixes the order in which the tables
  // draw from the generator. Reordering the entries changes their contents.
  const std::vector<std::pair<std::string, std::string>> tables = {
      {"ValidationLists", ValidationLists()}, {"Lists", Lists(random)},
      {"RuleDefs", RuleDefs(random)},         {"TriggerAndRulesToHrg", Triggers(random)},
      {"Combination", Combinations(random)},  {"Code", Codes()},
  };
  for (const auto& [table, rows] : tables) {
    std::string sample = ReadSample(sampleDirectory, table);
    // The trigger and combination files start with a header line.
    if (sample.empty() && (table == "TriggerAndRulesToHrg" || table == "Combination")) sample = "Header\n";
    fs::path path = fs::path(plainDirectory) / (table + ".csv");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << sample << rows;
    out.close();
    // Closing first flushes the buffer, so a failed open, write or flush all show up here. Tables
    // written before the failure stay on disk.
    if (!out) {
      error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace tarrow::bench
