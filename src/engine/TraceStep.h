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
#include "engine/StageProfile.h"
#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class TraceStep {
 public:
  TraceStep(DataRecord& record, std::string_view stage) {
#ifdef TARROW_STAGE_PROFILE
    stage_profile::Open(stage);
#endif
    if (record.trace != nullptr) [[unlikely]] Begin(record, stage);
  }
  ~TraceStep() {
    if (step_ != nullptr) [[unlikely]] End();
#ifdef TARROW_STAGE_PROFILE
    stage_profile::Close();
#endif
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

  // Only step_ is set when the record is not traced; Begin sets the rest.
  TraceValue* step_ = nullptr;
  DataRecord* record_;
  TraceValue* outer_;
  Snapshot* before_;  // owned from Begin to End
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

// Evaluates `rule` as EvaluateRule does and files under `key` its name, its
// result and, when it failed, its first failing clause: for the rows of
// other tables (combinations) that stages try themselves.
bool EvaluateRuleTraced(const TriggerContext& context, DataRecord& record, const Rule* rule, bool procedureAware,
                        TraceValue& into, std::string_view key);

// CodeDeleteLogic::DeleteMatchedCodes, noting the codes it empties as
// "Deleted" under the open step's last look-up.
void DeleteMatchedCodesTraced(const CodeDeleteLogic& deleter, DataRecord& record, int32_t position,
                              const TriggerMatch& match, StringList& procedures);
inline void DeleteMatchedCodes(const CodeDeleteLogic& deleter, DataRecord& record, int32_t position,
                               const TriggerMatch& match, StringList& procedures) {
  if (record.trace != nullptr) [[unlikely]] return DeleteMatchedCodesTraced(deleter, record, position, match, procedures);
  deleter.DeleteMatchedCodes(position, match, procedures);
}

// Names an item in the step's "Sets" even when the step leaves its value as
// it found it (the HRG that an outcome confirms); the step's own list of the
// items it changed then skips that name.
void TraceSets(TraceValue& step, std::string_view name, const std::string* value);

void NoteLookup(DataRecord& record, std::string_view group, std::string_view set, std::string_view value,
                bool found, std::string_view field, int64_t position);

inline void TraceLookup(DataRecord& record, std::string_view group, std::string_view set, std::string_view value,
                        const void* gates, std::string_view field, int64_t position) {
  if (record.trace != nullptr) [[unlikely]] NoteLookup(record, group, set, value, gates != nullptr, field, position);
}

}  // namespace tarrow
