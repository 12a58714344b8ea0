// A small reference set that holds every entry the admitted care mode needs,
// and requests built against it, for the end-to-end tests of that mode.
#pragma once

#include <string>
#include <vector>

#include "support/RefdataFixture.h"

namespace tarrow::testing {

// K359 and J181 group by diagnosis; H011 and W371 by procedure; S720 with a
// secondary S270 is multiple trauma, refined by W371; NEOCARE 1 meets the
// neonatal exception (with `withException`) and 9 a chapter U exception;
// R69X is an invalid primary diagnosis. The unbundled, SSC, PBC and BP tables
// hold one row each. The trigger rows stand on lines 2 to 24 of their file
// (26 with the exception rows), in the order written in ApcTables.cc.
void AddApcTables(RefdataFixture& fixture, bool withException);

// One episode: every input item valid, then `extra` members (a repeated name
// replaces the earlier value). An empty `id` leaves the Id out.
std::string Episode(const std::string& id, const std::string& extra);

std::string Request(const std::vector<std::string>& episodes, const std::string& spellExtra = "",
                    const std::string& extraEpisodeItems = "", const std::string& extraSpellItems = "");

}  // namespace tarrow::testing
