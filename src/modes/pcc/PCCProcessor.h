// The "PCC" grouping mode: Paediatric Critical Care (PCC). Each episode record
// is one critical care day. A day's activity codes are normalised (activity
// code 13 counts on seven days of a request at most, a day without codes gets
// "99"), its discharge method is corrected away from the discharge day, and a
// valid day is grouped by the activity stage.
#pragma once

#include <memory>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/shared/ActivityStage.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class PCCProcessor : public IModeProcessor {
 public:
  PCCProcessor() = default;
  // The activity stage points at this object's TriggerContext.
  PCCProcessor(const PCCProcessor&) = delete;
  PCCProcessor& operator=(const PCCProcessor&) = delete;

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
