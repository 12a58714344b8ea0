/*
 * Chooses trigger rows by evaluating gate rules and then the row rules inside each passing gate.
 * Both selections hand over to their traced forms when the record carries a trace, so a change to
 * the search order here must be made there too. SetGateTrigger writes the position that relative
 * clauses start from, so it has to run before the selection.
 */
#include "engine/TriggerSelector.h"

#include <charconv>

#include "engine/RuleEvaluator.h"
#include "engine/TraceStep.h"

namespace tarrow {
namespace {

// The first row of a gate whose rule passes, or null.
const TriggerEntry* FirstPassingRow(const TriggerContext& context, DataRecord& record, const TriggerGate& gate,
                                    bool procedureAware) {
  for (const TriggerEntry& entry : gate.entries) {
    if (EvaluateRule(context, record, entry.rule, procedureAware)) return &entry;
  }
  return nullptr;
}

}  // namespace

bool SelectTrigger(const TriggerContext& context, DataRecord& record, const GateList& gates, TriggerMatch& match,
                   DominantProcedure dominant) {
  const bool procedureAware = dominant == DominantProcedure::kPassedOver;
  if (record.trace != nullptr) [[unlikely]] return SelectTriggerTraced(context, record, gates, match, procedureAware);
  // Cleared first so that a failed search leaves no earlier match behind.
  match = TriggerMatch{};
  for (const TriggerGate& gate : gates) {
    if (!EvaluateRule(context, record, gate.gateRule, procedureAware)) continue;
    // A passing gate without a passing row does not end the search.
    if (const TriggerEntry* entry = FirstPassingRow(context, record, gate, procedureAware)) {
      match = TriggerMatch{&gate, entry};
      return true;
    }
  }
  return false;
}

bool SelectAllTriggers(const TriggerContext& context, DataRecord& record, const GateList& gates,
                       std::vector<TriggerMatch>& matches) {
  if (record.trace != nullptr) [[unlikely]] return SelectAllTriggersTraced(context, record, gates, matches);
  for (const TriggerGate& gate : gates) {
    if (!EvaluateRule(context, record, gate.gateRule, false)) continue;
    if (const TriggerEntry* entry = FirstPassingRow(context, record, gate, false)) {
      matches.push_back(TriggerMatch{&gate, entry});
    }
  }
  // Matches the caller already held count as well, not just those added here.
  return !matches.empty();
}

void SetGateTrigger(DataRecord& record, std::string_view field, int32_t position) {
  record.FindOrAddItem(item::kGateTriggerField).assign(field);
  // Sixteen characters are ample: the longest int32_t, -2147483648, takes eleven.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof(digits), position).ptr;
  record.FindOrAddItem(item::kGateTriggerPos).assign(digits, end);
}

}  // namespace tarrow
