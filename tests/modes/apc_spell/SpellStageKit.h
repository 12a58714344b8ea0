// Hand-built reference tables and records for the unit tests of the admitted
// care spell stages. Every trigger row is a gate of its own whose rules pass,
// unless the test gives a row rule.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/CodeDeleteLogic.h"
#include "engine/EngineTestKit.h"
#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow::spellkit {

struct Tables {
  Tables() {
    data.lists["Approach"] = {{"Y701", 1}};
    data.lists["Site"] = {{"Z941", 2}};
    pass = &data.DefineRule("TRUE", {});
  }

  // Creates the trigger set empty, so that a stage finds it.
  Tables& Set(const std::string& group, const std::string& set) {
    data.triggers[group][set];
    return *this;
  }

  // Appends a gate holding one row to the gates of `value`. A null row rule never passes.
  Tables& Row(const std::string& group, const std::string& set, const std::string& value, const std::string& hrg,
              const std::string& detail = "") {
    return RowWithRule(group, set, value, hrg, pass, detail);
  }
  Tables& RowWithRule(const std::string& group, const std::string& set, const std::string& value,
                      const std::string& hrg, const Rule* rule, const std::string& detail = "") {
    std::vector<TriggerGate>& gates = gates_[{group, set, value}];
    const std::string_view text = keep.Text(hrg + detail);  // a row's free text follows its code
    const TriggerEntry row{text.substr(0, hrg.size()), rule, static_cast<uint32_t>(detail.size())};
    gates.push_back(TriggerGate{pass, keep.Rows({row})});
    data.triggers[group][set][value] = gates;
    return *this;
  }

  // Prepares the context and the code deletion over the tables as they stand.
  void Prepare() {
    PrepareContext(context, data);
    deleter.Init(context);
  }

  testkit::Keep keep;
  ReferenceData data;
  const Rule* pass = nullptr;
  TriggerContext context;
  CodeDeleteLogic deleter;

 private:
  // The gates of each value; a gate list views its value's vector.
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<TriggerGate>> gates_;
};

using Scalars = std::vector<std::pair<std::string, std::string>>;

inline DataRecord Make(const Scalars& scalars, std::initializer_list<std::pair<const char*, StringList>> arrays = {}) {
  DataRecord record;
  for (const auto& [name, value] : scalars) record.SetItem(name, value);
  for (const auto& [name, values] : arrays) record.FindOrAddArray(name) = values;
  return record;
}

inline StringList ArrayOf(const DataRecord& record, const char* name) {
  const StringList* values = record.FindArray(name);
  return values != nullptr ? *values : StringList{};
}

}  // namespace tarrow::spellkit
