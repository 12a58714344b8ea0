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

constexpr int kDiagnoses = 12000;
constexpr int kProcedures = 9000;
constexpr int kRules = 3000;
constexpr int kTriggerRows = 40000;
constexpr int kCombinations = 2000;
constexpr int kValuedLists = 60;
constexpr int kCodesPerValuedList = 600;

// A small deterministic generator; the quality of the numbers is no concern.
class Random {
 public:
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  int Below(int bound) { return static_cast<int>(Next() % static_cast<uint32_t>(bound)); }

 private:
  uint64_t state_ = 20240401;
};

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<size_t>(width) ? width - text.size() : 0, '0') + text;
}

// Letter, three digits and a fourth character: A000 to Z461 and a digit.
std::string DiagnosisCode(int i) { return std::string(1, char('A' + i % 26)) + Padded(i / 26 % 1000, 3) + char('0' + i / 26000 % 10); }
std::string ProcedureCode(int i) { return std::string(1, char('A' + i % 26)) + Padded(i / 26, 3); }
std::string RuleName(int i) { return "BenchRule" + Padded(i, 4); }
std::string ListName(int i) { return (i % 5 == 0 ? "BenchDiag_CC_" : "BenchList") + Padded(i, 3); }
std::string Hrg(int i) { return std::string(1, char('A' + i % 20)) + char('A' + i / 20 % 26) + Padded(i % 97, 2) + char('A' + i % 5); }

std::string ReadSample(const std::string& sampleDirectory, const std::string& table) {
  std::ifstream in(fs::path(sampleDirectory) / (table + ".csv"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

std::string ValidationLists() {
  std::string out;
  for (int i = 0; i < kDiagnoses; ++i) out += "BenchDiagnosis," + DiagnosisCode(i) + "\n";
  for (int i = 0; i < kProcedures; ++i) out += "BenchProcedure," + ProcedureCode(i) + "\n";
  for (int i = 0; i < 200; ++i) out += "BenchSpecialty," + Padded(100 + i, 3) + "\n";
  return out;
}

std::string Lists(Random& random) {
  std::string out;
  for (int i = 0; i < kDiagnoses; ++i) out += "BenchDiagChapter," + DiagnosisCode(i) + "," + std::to_string(i % 22) + "\n";
  for (int i = 0; i < kProcedures; ++i) out += "BenchProcHierarchy," + ProcedureCode(i) + "," + std::to_string(1 + i % 7) + "\n";
  for (int list = 0; list < kValuedLists; ++list) {
    bool diagnoses = list % 2 == 0;
    for (int k = 0; k < kCodesPerValuedList; ++k) {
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
      int from = 1 + random.Below(3);
      out += RuleName(rule) + "," + kTypes[random.Below(6)] + "," + item + "," + std::to_string(from) + "," +
             std::to_string(from + random.Below(12)) + "," + (c % 2 == 0 ? "" : std::to_string(random.Below(4))) + "," +
             ListName(random.Below(kValuedLists)) + "\n";
    }
  }
  return out;
}

std::string Triggers(Random& random) {
  static const char* const kGroups[] = {"CoreBenchDiag", "CoreBenchProc", "URadBench", "EMBench", "NACBench"};
  std::string out;
  int rows = 0;
  while (rows < kTriggerRows) {
    int group = random.Below(5);
    bool diagnosis = group == 0;
    std::string value = diagnosis ? DiagnosisCode(random.Below(kDiagnoses)) : ProcedureCode(random.Below(kProcedures));
    const char* set = diagnosis ? "Diagnosis" : (group == 2 ? "Combination" : "OPCS");
    int gates = 1 + random.Below(3);
    for (int g = 0; g < gates && rows < kTriggerRows; ++g) {
      std::string gateRule = RuleName(random.Below(200));
      int entries = 1 + random.Below(3);
      for (int e = 0; e < entries && rows < kTriggerRows; ++e, ++rows) {
        std::string detail = random.Below(10) == 0 ? "Grouped by procedure hierarchy and complexity score" : "";
        out += std::string(kGroups[group]) + "," + set + "," + value + "," + RuleName(random.Below(kRules)) + "," +
               Hrg(random.Below(2000)) + ",," + gateRule + "," + detail + "\n";
      }
    }
  }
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
    if (!out) {
      error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace tarrow::bench
