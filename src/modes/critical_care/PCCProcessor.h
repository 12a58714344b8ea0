// The "PCC" grouping mode: Paediatric Critical Care (PCC). Each episode record
// is one critical care day. A day's activity codes are normalised (activity
// code 13 counts on seven days of a request at most, a day without codes gets
// "99"), its discharge method is corrected away from the discharge day, and a
// valid day is grouped by the activity stage.
#pragma once

#include <memory>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/critical_care/ActivityStage.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class PCCProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "PCC"; }
  const char* Description() const override { return "Paediatric Critical Care (PCC)"; }
  int32_t MaxEpisodes() const override { return 87; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;

 private:
  bool ValidateDay(DataRecord& day) const;

  // Replaced at each preparation.
  std::unique_ptr<EpisodeValidator> validator_;
  // Set once Initialise has built every table; a mode whose preparation
  // stopped part-way groups nothing.
  bool ready_ = false;
  TriggerContext context_;
  ActivityStage activity_;
};

}  // namespace tarrow
