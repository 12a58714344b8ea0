// The "NRD" grouping mode: National Renal Dataset (NRD). One renal record is
// grouped by its modality; site, access and the blood-borne virus statuses
// take part only through the rules of the modality's gates.
#pragma once

#include <memory>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class RenalProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "NRD"; }
  const char* Description() const override { return "National Renal Dataset (NRD)"; }
  int32_t MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;

 private:
  // Fills the optional items and validates; false when the record has faults.
  bool PrepareEpisode(DataRecord& episode) const;
  void GroupEpisode(DataRecord& episode) const;

  std::unique_ptr<EpisodeValidator> validator_;
  TriggerContext context_;
  // "Renal"/"RenalMod", keyed by modality; null until a preparation found it.
  const TriggerSet* modalities_ = nullptr;
};

}  // namespace tarrow
