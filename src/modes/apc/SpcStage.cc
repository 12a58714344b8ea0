/*
 * Makes at most one addition to the episode's unbundled HRGs, which SpellBuilder later copies into
 * the spell's list. A row selected for the specialty settles the matter; the fixed key is reached
 * when the specialty is unlisted or none of its gates selects a row. Run dereferences the
 * specialty set unchecked, so Initialise must have succeeded.
 */
#include "modes/apc/SpcStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/UnbundledStage.h"

namespace tarrow {

InitStatus SpcStage::Initialise(const ReferenceData& data, const TriggerContext& context, const CodeDeleteLogic&) {
  context_ = &context;
  InitStatus status;
  specialty_ = RequireTriggerSet(data, "USPC1", "TRETSPEF", status);
  const TriggerSet* spcSet = RequireTriggerSet(data, "USPC3", "SPC", status);
  // After a failure spcSet cannot be relied on, so the status is tested before the find.
  if (!status) return status;
  auto found = spcSet->find("SPC3");
  spcGates_ = found == spcSet->end() ? nullptr : &found->second;
  return status;
}

void SpcStage::Run(DataRecord& episode) const {
  TriggerMatch match;
  const std::string& specialty = episode.ReadOrAddEmptyItem(item::kTRETSPEF);
  auto found = specialty_->find(specialty);
  TraceLookup(episode, "USPC1", "TRETSPEF", specialty, found == specialty_->end() ? nullptr : &found->second);
  if (found != specialty_->end() &&
      SelectTrigger(*context_, episode, found->second, match, DominantProcedure::kCounted)) {
    // "UZ99" is the specialty's way of saying "no palliative care HRG", and it
    // also rules out the fixed key.
    if (match.entry->hrg != "UZ99") {
      // An HRG of "XX01Z" with day text "3" is stored as "XX01Z*3".
      episode.FindOrAddArray(item::kUnbundledHRG).push_back(std::string(match.entry->hrg) + "*" + DayCountText(episode, item::kSPCDAYS));
    }
    return;
  }
  TraceLookup(episode, "USPC3", "SPC", "SPC3", spcGates_);
  if (spcGates_ != nullptr && SelectTrigger(*context_, episode, *spcGates_, match, DominantProcedure::kCounted) &&
      match.entry->hrg != "UZ99") {
    episode.FindOrAddArray(item::kUnbundledHRG).push_back(std::string(match.entry->hrg) + "*" + DayCountText(episode, item::kSPCDAYS));
  }
}

}  // namespace tarrow
