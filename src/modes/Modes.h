// Builds the seven grouping modes, so that the processor knows only the mode
// interface. Every mode only zeroes or empties its members when constructed;
// its tables are built by its Initialise.
#pragma once

#include <memory>
#include <vector>

#include "modes/IModeProcessor.h"

namespace tarrow {

// One object of each mode, in the order NRD, NCC, NAC, ACC, APC, EM, PCC.
std::vector<std::unique_ptr<IModeProcessor>> MakeModes();

}  // namespace tarrow
