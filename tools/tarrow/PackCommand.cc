// pack / unpack: the reference-data maintainer's side of the enciphered format.
#include <cstdio>

#include "Commands.h"
#include "plugin/Processor.h"
#include "refdata/RefdataPacker.h"

namespace tarrow::tool {

const char* ToolVersion() { return "1.1"; }

int RunPack(const PackOptions& options, bool pack) {
  // The key is taken from the option, else the same setting the plug-in uses;
  // it is never echoed, not even in an error.
  const std::string key = options.key.empty() ? RefdataKey() : options.key;
  std::string error;
  const bool ok = pack ? PackDirectory(options.source, options.destination, key, error)
                       : UnpackDirectory(options.source, options.destination, key, error);
  if (!ok) {
    std::fprintf(stderr, "tarrow %s: %s\n", pack ? "pack" : "unpack",
                 error.empty() ? options.source.c_str() : error.c_str());
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace tarrow::tool
