// Writing a set's Manifest.json: the seal that preparation checks every
// table against. Used by the tool's pack and seal commands and by the build's
// own packing of the sample set.
#pragma once

#include <string>

#include "util/Status.h"

namespace tarrow {

// Writes DIRECTORY/Manifest.json for the six tables of DIRECTORY enciphered
// under `key`, through a temporary file renamed into place, so that a failed
// run leaves no half manifest. A failure names the file at fault.
Status WriteManifestFile(const std::string& directory, const std::string& key);

}  // namespace tarrow
