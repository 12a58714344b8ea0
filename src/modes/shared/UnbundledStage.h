// Finds the unbundled HRGs of an admitted episode: the procedures that carry
// an HRG of their own on top of the episode's core HRG, the specialty-based
// HRG and the day-counted rehabilitation HRGs. Each matched code is removed
// from the episode's procedure list so that later stages do not see it again.
// Holds pointers into ReferenceData and to the mode's context and deleter.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/CodeDeleteLogic.h"
#include "engine/TriggerContext.h"
#include "engine/TriggerSelector.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class UnbundledStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context, const CodeDeleteLogic& deleteLogic);
  // False when an unbundled "UZ01Z" was selected.
  bool Run(DataRecord& episode) const;

 private:
  // First match in `tables` for the code at `position`; returns the index of
  // the table that matched, or -1. The gate is moved to `position` before the
  // first selection; `gate` is where it stands.
  template <size_t N>
  int32_t Select(const std::array<const TriggerSet*, N>& tables, const std::array<const char*, N>& keys,
                 DataRecord& episode, const std::string& code,
                 int32_t position, int32_t& gate, TriggerMatch& match) const;
  void TakeMatch(DataRecord& episode, StringList& procedures, int32_t position, const TriggerMatch& match,
                 bool rehab, bool withErrors, bool& ok) const;
  void RunSpecialty(DataRecord& episode, bool& ok) const;

  std::array<const TriggerSet*, 5> firstGroup_{};
  const TriggerSet* specialty_ = nullptr;
  std::array<const TriggerSet*, 4> secondGroup_{};
  const TriggerContext* context_ = nullptr;
  const CodeDeleteLogic* deleteLogic_ = nullptr;
};

// The day count written after a day-counted HRG: the item's text when it is
// present, not empty and not "0"; otherwise "1".
std::string DayCountText(const DataRecord& record, ItemName countItem);

}  // namespace tarrow
