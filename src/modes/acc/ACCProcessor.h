// The "ACC" grouping mode: Adult Critical Care (ACC). Each episode record is
// one critical care period, grouped from its unit function; the mode also
// counts the period's calendar days ("Calc_CC_Days") and flags ("Flag" "F")
// periods whose level or respiratory support days do not fit them.
#pragma once

#include <memory>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/acc/UnitFunctionStage.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class ACCProcessor : public IModeProcessor {
 public:
  ACCProcessor() = default;
  // The unit-function stage points at this object's TriggerContext.
  ACCProcessor(const ACCProcessor&) = delete;
  ACCProcessor& operator=(const ACCProcessor&) = delete;

  const ModeInfo& Info() const override;
  InitStatus Initialise(const ReferenceData& data) override;
  void Process(SpellData& data) const override;

 private:
  void GroupPeriod(DataRecord& period) const;

  // Replaced at each preparation.
  std::unique_ptr<EpisodeValidator> validator_;
  TriggerContext context_;
  UnitFunctionStage unitFunction_;
};

}  // namespace tarrow
