/*
 * Constructs the grouping modes and hands their ownership to the caller, who must still initialise
 * each one before it can group.
 */
#include "modes/Modes.h"

#include "modes/apc/APCProcessor.h"
#include "modes/acc/ACCProcessor.h"
#include "modes/ncc/NCCProcessor.h"
#include "modes/pcc/PCCProcessor.h"
#include "modes/em/EMProcessor.h"
#include "modes/nac/NACProcessor.h"
#include "modes/nrd/RenalProcessor.h"

namespace tarrow {

std::vector<std::unique_ptr<IModeProcessor>> MakeModes() {
  std::vector<std::unique_ptr<IModeProcessor>> modes;
  // Matches the number of push_back calls below; a different number would only cost a reallocation
  // or some spare room.
  modes.reserve(7);
  modes.push_back(std::make_unique<RenalProcessor>());
  modes.push_back(std::make_unique<NCCProcessor>());
  modes.push_back(std::make_unique<NACProcessor>());
  modes.push_back(std::make_unique<ACCProcessor>());
  modes.push_back(std::make_unique<APCProcessor>());
  modes.push_back(std::make_unique<EMProcessor>());
  modes.push_back(std::make_unique<PCCProcessor>());
  return modes;
}

}  // namespace tarrow
