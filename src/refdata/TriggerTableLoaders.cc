// The loaders of the selectable rows: the trigger-to-HRG table, whose rows
// gather into gates under group key, trigger set and trigger value, and the
// procedure combinations.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>

#include "refdata/RowPoolBuilder.h"
#include "refdata/TableLoader.h"

namespace tarrow {
namespace {

const std::string kOpcsSet = "OPCS";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// What the loader keeps of one trigger value while the table is read: where
// the value sits in its set and the last of its gates.
struct ValueState {
  TriggerSet* set;
  uint32_t index;     // of the value's entry in its set
  uint32_t lastGate;  // the gate rows are added to
};

}  // namespace

bool LoadTriggerTable(ReferenceData& data, const LoadSettings& settings) {
  data.triggers.clear();
  data.triggerRows = RowPool{};
  CsvFormat format = kCsvFormat;
  format.skipFirstLine = 1;
  TableLoader loader(settings, "TriggerAndRulesToHrg.csv.enc", format, 8, false);
  RuleResolver resolver(data, settings.report);

  // Gates merge by the name of the last gate's rule. A defined rule is one
  // pointer per name; rows naming undefined rules all hold null, so for a
  // value whose last gate is undefined its name is kept here, by value.
  std::vector<ValueState> values;
  boost::unordered_map<uint32_t, std::string> undefinedLastGate;
  RowPoolBuilder rows;

  // Consecutive rows mostly share group key and trigger set. A set's values
  // are numbered in the order they were added, as the set holds them.
  std::string lastGroupKey;
  std::string lastSetName;
  TriggerSet* set = nullptr;
  boost::unordered_map<const TriggerSet*, std::vector<uint32_t>> valuesOfSet;
  std::vector<uint32_t>* setValues = nullptr;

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
    const Rule* gateRule = resolver.Resolve(gateName, loader, 1);

    // The core and unbundling tables know procedure combinations as their OPCS set.
    bool renamed = row[1] == "Combination" && (StartsWith(groupKey, "Core") || StartsWith(groupKey, "URad"));
    const std::string& setName = renamed ? kOpcsSet : row[1];
    if (set == nullptr || lastGroupKey != groupKey || lastSetName != setName) {
      set = &data.triggers[groupKey][setName];
      setValues = &valuesOfSet[set];
      lastGroupKey = groupKey;
      lastSetName = setName;
    }
    const auto entry = set->try_emplace(row[2]).first;
    const auto index = static_cast<uint32_t>(entry - set->begin());
    if (index == setValues->size()) {
      setValues->push_back(static_cast<uint32_t>(values.size()));
      values.push_back(ValueState{set, index, UINT32_MAX});
    }
    const uint32_t valueNumber = (*setValues)[index];
    ValueState& value = values[valueNumber];

    bool sameGate = false;
    if (value.lastGate != UINT32_MAX) {
      const Rule* lastRule = rows.GateRule(value.lastGate);
      sameGate = lastRule != nullptr ? lastRule == gateRule
                                     : gateRule == nullptr && undefinedLastGate[valueNumber] == gateName;
    }
    if (!sameGate) {
      value.lastGate = rows.AddGate(valueNumber, gateRule);
      if (gateRule == nullptr) undefinedLastGate[valueNumber] = gateName;
    }
    rows.Add(value.lastGate, hrg, row[7], rowRule, static_cast<int32_t>(loader.line()));
    loader.Loaded();
  }

  const std::vector<GateList> lists = rows.LayGates(data.triggerRows, values.size());
  for (size_t v = 0; v < values.size(); ++v) values[v].set->begin()[values[v].index].second = lists[v];
  return loader.Finish();
}

bool LoadCombinations(ReferenceData& data, const LoadSettings& settings) {
  data.combinations.clear();
  data.combinationRows = RowPool{};
  CsvFormat format = kCsvFormat;
  format.skipFirstLine = 1;
  TableLoader loader(settings, "Combination.csv.enc", format, 3, true);
  RuleResolver resolver(data, settings.report);
  // A code's rows form one group, numbered as the table holds the codes.
  RowPoolBuilder rows;
  while (loader.NextRow()) {
    const std::vector<std::string>& row = loader.row();
    if (row[0].empty()) {
      loader.Skipped("empty procedure code");
      continue;
    }
    const Rule* rule = resolver.Resolve(row[1], loader);
    const auto code = data.combinations.try_emplace(row[0]).first;
    rows.Add(static_cast<uint32_t>(code - data.combinations.begin()), row[2], {}, rule,
             static_cast<int32_t>(loader.line()));
    loader.Loaded();
  }
  const std::vector<CombinationRows> ranges = rows.LayRows(data.combinationRows, data.combinations.size());
  for (size_t i = 0; i < ranges.size(); ++i) data.combinations.begin()[i].second = ranges[i];
  return loader.Finish();
}

}  // namespace tarrow
