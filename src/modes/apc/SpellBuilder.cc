#include "modes/apc/SpellBuilder.h"

namespace tarrow {

bool SpellBuilder::Initialise(const ReferenceData&) { return false; }

bool SpellBuilder::Run(SpellData&) const { return false; }

}  // namespace tarrow
