// The "APC" grouping mode: Admitted Patient Care (APC).
#pragma once

#include "plugin/IModeProcessor.h"

namespace tarrow {

class APCProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "APC"; }
  const char* Description() const override { return "Admitted Patient Care (APC)"; }
  int32_t MaxEpisodes() const override { return 87; }
  bool HideSpellOutput() const override { return false; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;
};

}  // namespace tarrow
