#include "modes/apc/SpcStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/apc/UnbundledStage.h"

namespace tarrow {

bool SpcStage::Initialise(const ReferenceData& data, const TriggerContext& context, const CodeDeleteLogic&) {
  ready_ = false;
  context_ = &context;
  specialty_ = data.FindTriggerSet("USPC1", "TRETSPEF");
  const TriggerSet* spcSet = data.FindTriggerSet("USPC3", "SPC");
  if (specialty_ == nullptr || spcSet == nullptr) return false;
  auto found = spcSet->find("SPC3");
  spcGates_ = found == spcSet->end() ? nullptr : &found->second;
  ready_ = true;
  return true;
}

bool SpcStage::Run(DataRecord& episode) const {
  if (!ready_) return false;
  TriggerMatch match;
  const std::string& specialty = episode.Item("TRETSPEF");
  auto found = specialty_->find(specialty);
  TraceLookup(episode, "USPC1", "TRETSPEF", specialty, found == specialty_->end() ? nullptr : &found->second);
  if (found != specialty_->end() && SelectTrigger(*context_, episode, found->second, match, false)) {
    // "UZ99" is the specialty's way of saying "no palliative care HRG", and it
    // also rules out the fixed key.
    if (match.entry->hrg != "UZ99") {
      episode.Array("UnbundledHRG").push_back(match.entry->hrg + "*" + DayCountText(episode, "SPCDAYS"));
    }
    return true;
  }
  TraceLookup(episode, "USPC3", "SPC", "SPC3", spcGates_);
  if (spcGates_ != nullptr && SelectTrigger(*context_, episode, *spcGates_, match, false) &&
      match.entry->hrg != "UZ99") {
    episode.Array("UnbundledHRG").push_back(match.entry->hrg + "*" + DayCountText(episode, "SPCDAYS"));
  }
  return true;
}

}  // namespace tarrow
