// The "PCC" grouping mode: Paediatric Critical Care (PCC).
#pragma once

#include "plugin/IModeProcessor.h"

namespace tarrow {

class PCCProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "PCC"; }
  const char* Description() const override { return "Paediatric Critical Care (PCC)"; }
  int32_t MaxEpisodes() const override { return 87; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;
};

}  // namespace tarrow
