// The "NCC" grouping mode: Neonatal Critical Care (NCC).
#pragma once

#include "plugin/IModeProcessor.h"

namespace tarrow {

class NCCProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "NCC"; }
  const char* Description() const override { return "Neonatal Critical Care (NCC)"; }
  int32_t MaxEpisodes() const override { return 250; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;
};

}  // namespace tarrow
