// The commands of the tarrow tool, each a function of its parsed options that
// returns the process exit status.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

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

struct PluginOptions {
  std::string plugin;   // empty: libtarrow.so next to the executable
  std::string refdata;  // the reference directory, trailing '/' optional
};

struct GroupOptions {
  PluginOptions plugin;
  std::string input = "-";
  std::string output;  // empty: standard output
  std::string csv;     // a CSV extract instead of JSON Lines
  std::string mode;    // the mode of every CSV row
  std::string spellKey;
  int jobs = 0;  // 0: one per available core
  bool quiet = false;
  bool allowFailures = false;
};
int RunGroup(const GroupOptions& options);

struct ExplainOptions {
  PluginOptions plugin;
  std::string input = "-";
  bool json = false;  // the raw answers, one per line
};
int RunExplain(const ExplainOptions& options);

struct ServeOptions {
  PluginOptions plugin;
  std::string host = "127.0.0.1";
  int port = 8080;
  int threads = 0;                       // 0: a few per core
  uint64_t maxBody = 4 * 1024 * 1024;    // bytes
  uint64_t maxHeader = 16 * 1024;        // bytes of request line and headers
  double requestTimeout = 10;            // seconds for one whole request
  bool quiet = false;
};
// The options of `serve` beyond the reference directory and the plug-in.
void AddServeOptions(CLI::App& command, ServeOptions& options);
int RunServe(const ServeOptions& options);

int RunSchema(const PluginOptions& options);
int RunCheck(const PluginOptions& options);
int RunVersion(const std::string& pluginPath);

}  // namespace tarrow::tool

namespace tarrow::tool {

class PluginLibrary;
// Loads the plug-in named by the options and, when asked, prepares it; on
// failure says why on standard error.
bool OpenPlugin(PluginLibrary& plugin, const PluginOptions& options, bool prepare);

}  // namespace tarrow::tool
