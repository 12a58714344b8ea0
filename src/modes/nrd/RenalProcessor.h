// The "NRD" grouping mode: National Renal Dataset (NRD). One renal record is
// grouped by its modality; site, access and the blood-borne virus statuses
// take part only through the rules of the modality's gates.
#pragma once

#include <memory>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class RenalProcessor : public IModeProcessor {
 public:
  const ModeInfo& Info() const override;
  InitStatus Initialise(const ReferenceData& data) override;
  void Process(SpellData& data) const override;

 private:
  // Fills the optional items and validates; false when the record has faults.
  bool PrepareEpisode(DataRecord& episode) const;
  void GroupEpisode(DataRecord& episode) const;

  std::unique_ptr<EpisodeValidator> validator_;
  TriggerContext context_;
  // "Renal"/"RenalMod", keyed by modality.
  const TriggerSet* modalities_ = nullptr;
};

}  // namespace tarrow
