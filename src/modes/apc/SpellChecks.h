// The checks that an admitted spell must pass before it is grouped as one:
// episode count, items that must agree across episodes, the age sequence and
// unique episode ids. Errors go to the spell record.
#pragma once

#include <string>
#include <vector>

#include "record/SpellData.h"

namespace tarrow {

// False when the spell cannot be grouped as a whole.
bool RunSpellChecks(SpellData& data, const std::vector<std::string>& consistencyFields);

}  // namespace tarrow
