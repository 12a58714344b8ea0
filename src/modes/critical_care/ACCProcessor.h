// The "ACC" grouping mode: Adult Critical Care (ACC).
#pragma once

#include "plugin/IModeProcessor.h"

namespace tarrow {

class ACCProcessor : public ModeProcessorBase {
 public:
  const char* Name() const override { return "ACC"; }
  const char* Description() const override { return "Adult Critical Care (ACC)"; }
  int32_t MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }
  bool Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;
};

}  // namespace tarrow
