// What the stages call to explain themselves in a record's trace. A
// TraceStep opens one step for the life of a scope; when the scope ends it
// lists in "Sets" the items the step wrote and in "Errors" the errors it
// raised. Look-ups, row choices and rule results are filed in the open step.
// With no trace on the record, every call here is one test of a null pointer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/CodeDeleteLogic.h"
#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {


class TraceStep {
 public:
  TraceStep(DataRecord& record, std::string_view stage) {
    if (record.trace != nullptr) [[unlikely]] Begin(record, stage);
  }
  ~TraceStep() {
    if (step_ != nullptr) [[unlikely]] End();
  }
  TraceStep(const TraceStep&) = delete;
  TraceStep& operator=(const TraceStep&) = delete;

  // The step object to add details to; null when the record is not traced.
  TraceValue* get() const { return step_; }
  explicit operator bool() const { return step_ != nullptr; }

 private:
  struct Snapshot;
  void Begin(DataRecord& record, std::string_view stage);
  void End();
  void FileChanges();

  DataRecord* record_ = nullptr;
  TraceValue* step_ = nullptr;
  TraceValue* outer_ = nullptr;
  Snapshot* before_ = nullptr;  // owned from Begin to End
};

// Runs `work` as one step of the record's trace.
template <typename Work>
decltype(auto) RunStep(DataRecord& record, std::string_view stage, Work&& work) {
  TraceStep step(record, stage);
  return work();
}

// The step in progress on the record, for a stage that adds its own
// details; null when the record is not traced.
inline TraceValue* OpenStep(const DataRecord& record) {
  return record.trace != nullptr ? record.trace->open : nullptr;
}

// Notes in the open step that `value` was looked up in trigger set `set`
// of group `group`, taken from position `position` of array item `field`
// (none when `field` is empty), and whether it has gates.
inline void TraceLookup(DataRecord& record, std::string_view group, std::string_view set, std::string_view value,
                        const void* gates, std::string_view field = {}, int64_t position = -1);

// The traced forms of the selections: the same rules evaluated in the same
// order, each candidate row filed under the last look-up of the open step.
bool SelectTriggerTraced(const TriggerContext& context, DataRecord& record, const GateList& gates,
                         TriggerMatch& match, bool procedureAware);
bool SelectAllTriggersTraced(const TriggerContext& context, DataRecord& record, const GateList& gates,
                             std::vector<TriggerMatch>& matches);

// A rule's result with, when it failed, its first failing clause: for the
// rows of other tables (combinations) that stages try themselves.
void TraceRule(TraceValue& into, std::string_view key, const Rule* rule, bool passed, const DataRecord& record,
               size_t failedClause);
// Evaluates `rule` as EvaluateRule does and files the result under `key`.
bool EvaluateRuleTraced(const TriggerContext& context, DataRecord& record, const Rule* rule, bool procedureAware,
                        TraceValue& into, std::string_view key);

// The codes a step emptied in `after` that `before` held, as a list under `key`.
void TraceEmptied(TraceValue& into, std::string_view key, const StringList& before, const StringList& after);

// CodeDeleteLogic::DeleteMatchedCodes, noting the codes it empties as
// "Deleted" under the open step's last look-up.
void DeleteMatchedCodesTraced(const CodeDeleteLogic& deleter, DataRecord& record, int32_t position,
                              const TriggerMatch& match, StringList& procedures);
inline void DeleteMatchedCodes(const CodeDeleteLogic& deleter, DataRecord& record, int32_t position,
                               const TriggerMatch& match, StringList& procedures) {
  if (record.trace != nullptr) [[unlikely]] return DeleteMatchedCodesTraced(deleter, record, position, match, procedures);
  deleter.DeleteMatchedCodes(position, match, procedures);
}

// Adds a record item to the step's "Sets" explicitly, for a step whose
// record is not the one the item belongs to.
void TraceSets(TraceValue& step, std::string_view name, const std::string* value);

void NoteLookup(DataRecord& record, std::string_view group, std::string_view set, std::string_view value,
                bool found, std::string_view field, int64_t position);

inline void TraceLookup(DataRecord& record, std::string_view group, std::string_view set, std::string_view value,
                        const void* gates, std::string_view field, int64_t position) {
  if (record.trace != nullptr) [[unlikely]] NoteLookup(record, group, set, value, gates != nullptr, field, position);
}

}  // namespace tarrow
