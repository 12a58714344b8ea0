// Selection of trigger rows: the gates of a trigger value are tried in file
// order, and within a passing gate its rows, until a row's rule passes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

// The selected gate and row; both null when nothing was selected.
struct TriggerMatch {
  const TriggerGate* gate = nullptr;
  const TriggerEntry* entry = nullptr;
};

// Whether the rules' procedure clauses pass over the dominant procedure
// ("DGVP") once, as the stages that choose a procedure-driven HRG ask.
enum class DominantProcedure : bool { kCounted = false, kPassedOver = true };

// First match over all gates. False, with a null match, when no row passes.
bool SelectTrigger(const TriggerContext& context, DataRecord& record, const GateList& gates, TriggerMatch& match,
                   DominantProcedure dominant);

// The first passing row of every passing gate, appended to `matches`; never
// procedure-aware. True when `matches` is not empty afterwards.
bool SelectAllTriggers(const TriggerContext& context, DataRecord& record, const GateList& gates,
                       std::vector<TriggerMatch>& matches);

// Sets "GateTriggerField" and "GateTriggerPos" before a trigger taken from an array item.
void SetGateTrigger(DataRecord& record, std::string_view field, int32_t position);

// SetGateTrigger unless `gate`, the position last set by the caller (-1 for
// none), says the gate already stands on `position`; then `gate` is it.
inline void MoveGateTrigger(DataRecord& record, std::string_view field, int32_t position, int32_t& gate) {
  if (gate == position) return;
  SetGateTrigger(record, field, position);
  gate = position;
}

}  // namespace tarrow
