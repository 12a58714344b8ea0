// The rule definitions loader: one clause per row, collected under the
// rule's name in file order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>

#include "refdata/RowPoolBuilder.h"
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

// The clauses of each rule as the file gives them, laid out once it is read:
// every rule's clauses side by side in ReferenceData::ruleClauses.
class RuleLayout {
 public:
  // Adds a clause, with its source, to rule `name`.
  void Add(const std::string& name, const RuleClause& clause, const ClauseSource& source) {
    if (lastName_ == nullptr || *lastName_ != name) {
      auto [it, added] = numbers_.try_emplace(name, static_cast<uint32_t>(names_.size()));
      if (added) names_.push_back(&it->first);
      lastName_ = &it->first;
      last_ = it->second;
    }
    staged_.push_back(Staged{last_, clause, source});
  }

  void Lay(ReferenceData& data) {
    std::vector<uint32_t> rule(staged_.size());
    for (size_t i = 0; i < staged_.size(); ++i) rule[i] = staged_[i].rule;
    const std::vector<uint32_t> place = RowPoolBuilder::PlacesByGroup(rule, names_.size());
    data.ruleClauses.assign(staged_.size(), RuleClause{});
    for (size_t i = 0; i < staged_.size(); ++i) data.ruleClauses[place[i]] = std::move(staged_[i].clause);

    std::vector<Rule*> rules(names_.size());
    for (size_t r = 0; r < names_.size(); ++r) {
      rules[r] = &data.ruleTable.emplace_back();
      data.rules.emplace(*names_[r], rules[r]);
    }
    std::vector<uint32_t> first(names_.size(), UINT32_MAX);
    std::vector<uint32_t> count(names_.size(), 0);
    for (size_t i = 0; i < staged_.size(); ++i) {
      const uint32_t r = staged_[i].rule;
      first[r] = std::min(first[r], place[i]);
      ++count[r];
      RuleSource& source = data.ruleSources[rules[r]];
      if (source.name.empty()) source.name = *names_[r];
      source.clauses.push_back(std::move(staged_[i].source));
    }
    for (size_t r = 0; r < names_.size(); ++r) rules[r]->clauses = {data.ruleClauses.data() + first[r], count[r]};
  }

 private:
  struct Staged {
    uint32_t rule;
    RuleClause clause;
    ClauseSource source;
  };
  boost::unordered_map<std::string, uint32_t, CodeHash> numbers_;  // rule name to its number, in order of first use
  std::vector<const std::string*> names_;
  std::vector<Staged> staged_;
  const std::string* lastName_ = nullptr;
  uint32_t last_ = 0;
};

}  // namespace

bool LoadRuleDefinitions(ReferenceData& data, const LoadSettings& settings) {
  data.rules.clear();
  data.ruleTable.clear();
  data.ruleSources.clear();
  data.ruleClauses.clear();
  RuleLayout layout;
  TableLoader loader(settings, "RuleDefs.csv.enc", kCsvFormat, 7, true);
  boost::unordered_set<std::string> failingReported;

  // One clause record serves the whole file: a row overwrites only what it
  // gives, so an empty position or list column keeps the previous row's.
  RuleClause clause;
  clause.from = 1;
  clause.to = 1;
  clause.list = nullptr;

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

    layout.Add(name, clause, ClauseSource{listName, static_cast<int32_t>(loader.line())});
    loader.Loaded();

    if (settings.report != nullptr && (clause.type == RuleType::DGVPInList || clause.type == RuleType::NestedDGVPInList)) {
      const std::string_view type = RuleTypeName(clause.type);
      if (failingReported.insert(name + ',' + std::string(type)).second) {
        settings.report->failingClauseRules.push_back({name, std::string(type)});
      }
    }
  }
  layout.Lay(data);
  return loader.Finish();
}

}  // namespace tarrow
