// The "NCC" grouping mode: Neonatal Critical Care (NCC). Each episode record
// is one critical care day. A day gains its weight band, is validated, has
// its activity codes completed ("99" for a day without grouping codes, "16"
// for intensive care on this day or carried into the next) and is grouped by
// the activity stage. The spell's success depends on the spell record alone.
#pragma once

#include <memory>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/critical_care/ActivityStage.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class NCCProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "NCC"; }
  const char* Description() const override { return "Neonatal Critical Care (NCC)"; }
  int32_t MaxEpisodes() const override { return 250; }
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
