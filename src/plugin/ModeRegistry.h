// Mode name to the mode object that serves it. The registry does not own the
// modes: the processor does.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "modes/IModeProcessor.h"

namespace tarrow {

using ModeRegistry = std::map<std::string, IModeProcessor*, std::less<>>;

}  // namespace tarrow
