/*
 * Both entry points feed a single lookup by diagnosis code: an episode gives the first element of
 * its Diagnosis list, a spell its PDiag item. SpellBuilder fills PDiag, so for an assembled spell
 * it has to run before RunSpell.
 */
#include "modes/apc/PbcStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {
namespace {

constexpr const char* kNoCategory = "PBC02U1";

}  // namespace

InitStatus PbcStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  diagnoses_.Require(data, "PBC1", "ICD", status);
  return status;
}

void PbcStage::Assign(DataRecord& record, const std::string& diagnosis) const {
  if (const TriggerEntry* entry = diagnoses_.Select(*context_, record, diagnosis, DominantProcedure::kCounted)) {
    record.AddItem(item::kPBC, std::string(entry->hrg));
  } else {
    record.AddItem(item::kPBC, kNoCategory);
  }
}

bool PbcStage::RunEpisode(DataRecord& episode) const {
  const StringList& diagnoses = episode.FindOrAddArray(item::kDiagnosis);
  // Only an empty list ends here; an empty first code still goes to the lookup and the result is
  // true.
  if (diagnoses.empty()) {
    episode.AddItem(item::kPBC, kNoCategory);
    return false;
  }
  Assign(episode, diagnoses.front());
  return true;
}

bool PbcStage::RunSpell(DataRecord& spell) const {
  const std::string& primary = spell.FindOrAddItem(item::kPDiag);
  if (primary.empty()) {
    spell.AddItem(item::kPBC, kNoCategory);
    return false;
  }
  Assign(spell, primary);
  return true;
}

}  // namespace tarrow
