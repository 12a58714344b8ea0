// The rule definitions loader: one clause per row, collected under the
// rule's name in file order.
#include <string>
#include <string_view>

#include <boost/unordered_set.hpp>

#include "refdata/TableLoader.h"

namespace tarrow {
namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Clause types are the one name in the tables compared without regard to
// letter case.
bool FindRuleType(const std::string& text, RuleType& type) {
  for (int32_t i = 0; i < kRuleTypeCount; ++i) {
    std::string_view name = RuleTypeName(static_cast<RuleType>(i));
    if (name.size() != text.size()) continue;
    size_t k = 0;
    while (k < name.size() && UpperAscii(name[k]) == UpperAscii(text[k])) ++k;
    if (k == name.size()) {
      type = static_cast<RuleType>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

bool LoadRuleDefinitions(ReferenceData& data, const LoadSettings& settings) {
  data.rules.clear();
  data.ruleSources.clear();
  TableLoader loader(settings, "RuleDefs.csv.enc", kCsvFormat, 7, true);
  boost::unordered_set<std::string> failingReported;

  // One clause record serves the whole file: a row overwrites only what it
  // gives, so an empty position or list column keeps the previous row's.
  RuleClause clause;
  clause.from = 1;
  clause.to = 1;
  clause.list = nullptr;

  EntryByName ruleByName(data.rules);
  std::string listName;  // like the clause's list, kept until a row names another
  while (loader.NextRow()) {
    const std::vector<std::string>& row = loader.row();
    const std::string& name = row[0];
    if (name.empty()) {
      loader.Skipped("empty rule name");
      continue;
    }
    if (!FindRuleType(row[1], clause.type)) {
      loader.Skipped("unknown clause type");
      continue;
    }
    clause.dataItem = row[2];

    int32_t from = clause.from;
    int32_t to = clause.to;
    int32_t threshold = 0;
    bool converted = (row[3].empty() || ParseInt32(row[3], from)) && (row[4].empty() || ParseInt32(row[4], to)) &&
                     (row[5].empty() || ParseInt32(row[5], threshold));
    if (converted) {
      clause.from = from;
      clause.to = to;
      // Thresholds are held in 16 bits: a larger number keeps only its low
      // 16 bits, so 70000 reads as 4464 and 65535 as -1, and the rule is
      // evaluated against that value.
      clause.threshold = static_cast<int16_t>(static_cast<uint16_t>(threshold));
    } else {
      clause.from = 1;
      clause.to = 1;
      clause.threshold = 0;
    }

    if (!row[6].empty()) {
      const ListMap* list = data.FindList(row[6]);
      if (list == nullptr) {
        if (settings.report != nullptr) settings.report->missingList = PrepareReport::MissingList{name, row[6], loader.line()};
        loader.Fail("Rule missing from list table");
        break;
      }
      clause.list = list;
      listName = row[6];
    }

    // Two clauses read a derived item rather than the one they name. A
    // diagnosis clause over a complication list ("_CC" in its name) reads
    // "DiagnosisCC", the diagnoses without repeats of the primary's category;
    // a duration clause reaching position 4 reads "EpiDurArray", the reduced
    // duration and its three deductions. Only the text "4" counts: "04" keeps
    // "EpiDur", as the tables have it.
    if (clause.dataItem == "Diagnosis" && row[6].find("_CC") != std::string::npos) {
      clause.dataItem = "DiagnosisCC";
    } else if (clause.dataItem == "EpiDur" && row[4] == "4") {
      clause.dataItem = "EpiDurArray";
    }

    clause.itemKind = settings.itemKind(clause.dataItem);
    clause.itemSlot = static_cast<int16_t>(settings.itemKind.Slot(clause.dataItem));

    Rule& rule = ruleByName(name);
    rule.clauses.push_back(clause);
    RuleSource& source = data.ruleSources[&rule];
    if (source.name.empty()) source.name = name;
    source.clauses.push_back(ClauseSource{listName, static_cast<int32_t>(loader.line())});
    loader.Loaded();

    if (settings.report != nullptr && (clause.type == RuleType::DGVPInList || clause.type == RuleType::NestedDGVPInList)) {
      const std::string_view type = RuleTypeName(clause.type);
      if (failingReported.insert(name + ',' + std::string(type)).second) {
        settings.report->failingClauseRules.push_back({name, std::string(type)});
      }
    }
  }
  return loader.Finish();
}

}  // namespace tarrow
