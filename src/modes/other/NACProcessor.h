// The "NAC" grouping mode: Non-Admitted Consultations (NAC).
#pragma once

#include "plugin/IModeProcessor.h"

namespace tarrow {

// Presents non-admitted consultations as a mode that takes one episode and hides spell output.
// Initialise must come before Process, which otherwise records a spell error and returns false.
class NACProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "NAC"; }
  const char* Description() const override { return "Non-Admitted Consultations (NAC)"; }
  int32_t MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;
};

}  // namespace tarrow
