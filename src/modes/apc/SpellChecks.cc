#include "modes/apc/SpellChecks.h"

namespace tarrow {

bool RunSpellChecks(SpellData&, const std::vector<std::string>&) { return false; }

}  // namespace tarrow
