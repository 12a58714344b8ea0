// The checks that an admitted spell must pass before it is grouped as one:
// episode count, items that must agree across episodes, the age sequence and
// unique episode ids. Errors go to the spell record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/SpellData.h"

namespace tarrow {

// The most episodes an admitted spell may hold; the schema announces it and
// the message "Spell exceeds 87 episodes" names it.
inline constexpr int32_t kMaxSpellEpisodes = 87;

// False when the spell cannot be grouped as a whole.
bool RunSpellChecks(SpellData& data, const std::vector<std::string>& consistencyFields);

}  // namespace tarrow
