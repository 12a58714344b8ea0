// The "EM" grouping mode: Emergency Medicine (EM).
#pragma once

#include "plugin/IModeProcessor.h"

namespace tarrow {

class EMProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "EM"; }
  const char* Description() const override { return "Emergency Medicine (EM)"; }
  int32_t MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;
};

}  // namespace tarrow
