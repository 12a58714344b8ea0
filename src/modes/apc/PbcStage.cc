#include "modes/apc/PbcStage.h"

namespace tarrow {

bool PbcStage::Initialise(const ReferenceData&, const TriggerContext&) { return false; }

bool PbcStage::RunEpisode(DataRecord&) const { return false; }

bool PbcStage::RunSpell(DataRecord&) const { return false; }

}  // namespace tarrow
