// The "NAC" grouping mode: Non-Admitted Consultations (NAC). One outpatient
// consultation is grouped from its procedures (with the admitted-care
// combination, deletion and dominant-procedure machinery), its default gates
// or its first-attendance code, beside unbundled HRGs and an alternative HRG
// from the main specialty.
#pragma once

#include <memory>

#include "engine/CodeDeleteLogic.h"
#include "engine/EpisodeValidator.h"
#include "engine/ProcedureCombiner.h"
#include "engine/TriggerContext.h"
#include "modes/shared/ProcedureHrgStage.h"
#include "modes/nac/NacAlternativeHrgStage.h"
#include "modes/nac/NacCoreStage.h"
#include "modes/nac/NacPalliativeStage.h"
#include "modes/nac/NacUnbundledStage.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class NACProcessor : public IModeProcessor {
 public:
  NACProcessor() = default;
  // The stages and the combiner point at the members below.
  NACProcessor(const NACProcessor&) = delete;
  NACProcessor& operator=(const NACProcessor&) = delete;

  const ModeInfo& Info() const override;
  InitStatus Initialise(const ReferenceData& data) override;
  void Process(SpellData& data) const override;

 private:
  // Upper-cases the procedures and validates; false when the record has faults.
  bool PrepareEpisode(DataRecord& episode) const;
  // Groups one consultation; false when it did not group.
  bool GroupEpisode(DataRecord& episode) const;

  // Replaced at each preparation.
  std::unique_ptr<EpisodeValidator> validator_;
  CodeDeleteLogic deleter_;
  TriggerContext context_;
  ProcedureCombiner combiner_;
  NacUnbundledStage unbundled_;
  NacPalliativeStage palliative_;
  ProcedureHrgStage procedureHrg_;
  NacCoreStage core_;
  NacAlternativeHrgStage alternative_;
};

}  // namespace tarrow
