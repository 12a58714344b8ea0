// The loaders of the selectable rows: the trigger-to-HRG table, whose rows
// gather into gates under group key, trigger set and trigger value, and the
// procedure combinations.
#include <string>
#include <utility>

#include <boost/unordered_map.hpp>

#include "refdata/TableLoader.h"

namespace tarrow {
namespace {

const std::string kOpcsSet = "OPCS";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool LoadTriggerTable(ReferenceData& data, const LoadSettings& settings) {
  data.triggers.clear();
  CsvFormat format = kCsvFormat;
  format.skipFirstLine = 1;
  TableLoader loader(settings, "TriggerAndRulesToHrg.csv.enc", format, 8, false);
  RuleResolver resolver(data, settings.report);

  // Gates merge by the name of the last gate's rule. A defined rule is one
  // pointer per name; rows naming undefined rules all hold null, so for a
  // gate list whose last gate is undefined its name is kept here, by trigger
  // set and value (a gate list moves while its set grows).
  boost::unordered_map<std::pair<const TriggerSet*, std::string>, std::string> undefinedLastGate;

  // Consecutive rows mostly share group key and trigger set.
  std::string lastGroupKey;
  std::string lastSetName;
  TriggerSet* set = nullptr;

  while (loader.NextRow()) {
    const std::vector<std::string>& row = loader.row();
    const std::string& groupKey = row[0];
    const std::string& hrg = row[4];
    if (hrg.empty()) {
      loader.Skipped("empty HRG");
      continue;
    }
    const Rule* rowRule = resolver.Resolve(row[3], loader);
    const std::string& gateName = row[6];
    const Rule* gateRule = resolver.Resolve(gateName, loader);

    // The core and unbundling tables know procedure combinations as their OPCS set.
    bool renamed = row[1] == "Combination" && (StartsWith(groupKey, "Core") || StartsWith(groupKey, "URad"));
    const std::string& setName = renamed ? kOpcsSet : row[1];
    if (set == nullptr || lastGroupKey != groupKey || lastSetName != setName) {
      set = &data.triggers[groupKey][setName];
      lastGroupKey = groupKey;
      lastSetName = setName;
    }
    GateList& gates = (*set)[row[2]];

    bool sameGate = false;
    if (!gates.empty()) {
      const Rule* lastRule = gates.back().gateRule;
      sameGate = lastRule != nullptr ? lastRule == gateRule
                                     : gateRule == nullptr && undefinedLastGate[{set, row[2]}] == gateName;
    }
    if (!sameGate) {
      gates.push_back(TriggerGate{gateRule, {}});
      if (gateRule == nullptr) undefinedLastGate[{set, row[2]}] = gateName;
    }
    gates.back().entries.push_back(TriggerEntry{hrg, row[7], rowRule, static_cast<int32_t>(loader.line())});
    loader.Loaded();
  }
  return loader.Finish();
}

bool LoadCombinations(ReferenceData& data, const LoadSettings& settings) {
  data.combinations.clear();
  CsvFormat format = kCsvFormat;
  format.skipFirstLine = 1;
  TableLoader loader(settings, "Combination.csv.enc", format, 3, true);
  RuleResolver resolver(data, settings.report);
  while (loader.NextRow()) {
    const std::vector<std::string>& row = loader.row();
    if (row[0].empty()) {
      loader.Skipped("empty procedure code");
      continue;
    }
    const Rule* rule = resolver.Resolve(row[1], loader);
    data.combinations[row[0]].push_back(TriggerEntry{row[2], std::string(), rule, static_cast<int32_t>(loader.line())});
    loader.Loaded();
  }
  return loader.Finish();
}

}  // namespace tarrow
