// Mode name to the mode object that serves it, whether its last Initialise
// was ok, and its output fields typed once after that Initialise. The
// registry does not own the modes: the processor does.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "modes/IModeProcessor.h"
#include "plugin/ResponseWriter.h"

namespace tarrow {

struct RegisteredMode {
  IModeProcessor* mode = nullptr;
  // False after a failed Initialise: the mode then groups nothing.
  bool prepared = false;
  OutputFields outputFields;
};

using ModeRegistry = std::map<std::string, RegisteredMode, std::less<>>;

}  // namespace tarrow
