// The "APC" grouping mode: Admitted Patient Care (APC). Every episode is
// prepared, validated and run through a fixed list of stages that leave its
// HRG, method flag, dominant procedure, PBC, unbundled HRGs and SSC codes in
// its own items; the spell is then grouped as its single episode or as a
// record assembled from all episodes. The mode owns its stages by value;
// they point into the reference data of the last preparation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/CodeDeleteLogic.h"
#include "engine/EpisodeValidator.h"
#include "engine/ProcedureCombiner.h"
#include "engine/TriggerContext.h"
#include "modes/apc/BpStage.h"
#include "modes/apc/DiagnosisHrgStage.h"
#include "modes/apc/ExceptionStage.h"
#include "modes/apc/PbcStage.h"
#include "modes/apc/PrecedenceStage.h"
#include "modes/shared/ProcedureHrgStage.h"
#include "modes/apc/SpcStage.h"
#include "modes/apc/SpellBuilder.h"
#include "modes/apc/SscStage.h"
#include "modes/apc/TraumaStage.h"
#include "modes/shared/UnbundledStage.h"
#include "modes/IModeProcessor.h"

namespace tarrow {

class APCProcessor : public IModeProcessor {
 public:
  APCProcessor() = default;
  // The stages point at the context, the deleter and the combiner below.
  APCProcessor(const APCProcessor&) = delete;
  APCProcessor& operator=(const APCProcessor&) = delete;

  const ModeInfo& Info() const override;
  InitStatus Initialise(const ReferenceData& data) override;
  // Groups every episode and then the spell; always true.
  void Process(SpellData& data) const override;

 private:
  bool PrepareEpisode(DataRecord& episode) const;
  void GroupEpisode(DataRecord& episode) const;
  void GroupSingleEpisodeSpell(SpellData& data) const;
  void GroupAssembledSpell(SpellData& data) const;
  // Runs `stage` on the record while "Procedure" holds a copy of "ProcedureOld".
  template <typename Stage>
  void RunOnOldProcedures(DataRecord& record, Stage&& stage) const;

  std::unique_ptr<EpisodeValidator> validator_;
  std::unique_ptr<std::vector<std::string>> consistencyFields_;
  TriggerContext context_;
  CodeDeleteLogic deleteLogic_;
  ProcedureCombiner combiner_;
  UnbundledStage unbundled_;
  SpcStage spc_;
  TraumaStage trauma_;
  ProcedureHrgStage procedureHrg_;
  ExceptionStage exception_;
  DiagnosisHrgStage diagnosisHrg_;
  PrecedenceStage precedence_;
  PbcStage episodePbc_;
  SpellBuilder spellBuilder_;
  SscStage ssc_;
  BpStage bp_;
  PbcStage spellPbc_;
};

}  // namespace tarrow
