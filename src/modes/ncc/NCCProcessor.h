// The "NCC" grouping mode: Neonatal Critical Care (NCC). Each episode record
// is one critical care day. A day gains its weight band, is validated, has
// its activity codes completed ("99" for a day without grouping codes, "16"
// for intensive care on this day or carried into the next) and is grouped by
// the activity stage. The spell's success depends on the spell record alone.
#pragma once

#include <memory>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/shared/ActivityStage.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class NCCProcessor : public IModeProcessor {
 public:
  NCCProcessor() = default;
  // The activity stage points at this object's TriggerContext.
  NCCProcessor(const NCCProcessor&) = delete;
  NCCProcessor& operator=(const NCCProcessor&) = delete;

  const ModeInfo& Info() const override;
  InitStatus Initialise(const ReferenceData& data) override;
  void Process(SpellData& data) const override;

 private:
  bool ValidateDay(DataRecord& day) const;

  // Replaced at each preparation.
  std::unique_ptr<EpisodeValidator> validator_;
  TriggerContext context_;
  ActivityStage activity_;
};

}  // namespace tarrow
