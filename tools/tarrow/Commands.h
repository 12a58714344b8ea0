// The commands of the tarrow tool, each a function of its parsed options that
// returns the process exit status.
#pragma once

#include <string>

namespace tarrow::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailures = 1;  // some records did not group
inline constexpr int kExitUsage = 2;     // usage, unreadable input or failed preparation

const char* ToolVersion();

struct PackOptions {
  std::string source;
  std::string destination;
  std::string key;  // empty: the environment setting or the build default
};
int RunPack(const PackOptions& options, bool pack);

}  // namespace tarrow::tool
