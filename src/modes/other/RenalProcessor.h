// The "NRD" grouping mode: National Renal Dataset (NRD).
#pragma once

#include "plugin/IModeProcessor.h"

namespace tarrow {

class RenalProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "NRD"; }
  const char* Description() const override { return "National Renal Dataset (NRD)"; }
  int32_t MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;
};

}  // namespace tarrow
