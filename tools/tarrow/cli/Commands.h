// The commands of the tarrow tool: each adds itself and its options to the
// tool's command line, and runs as a function of its parsed options that
// returns the process exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "loader/PluginOptions.h"

namespace CLI {
class App;
}

namespace tarrow::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailures = 1;  // some records did not group; check: warnings
inline constexpr int kExitUsage = 2;     // usage, unreadable input or failed preparation

const char* ToolVersion();

// A command added to the tool, and its work once it is the one parsed.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};
// In the order of the tool's help.
Command AddGroupCommand(CLI::App& app);
Command AddExplainCommand(CLI::App& app);
Command AddCompareCommand(CLI::App& app);
Command AddServeCommand(CLI::App& app);
Command AddSchemaCommand(CLI::App& app);
Command AddCheckCommand(CLI::App& app);
Command AddPackCommand(CLI::App& app, bool pack);  // pack, or else unpack
Command AddSealCommand(CLI::App& app);
Command AddVersionCommand(CLI::App& app);

struct PackOptions {
  std::string source;
  std::string destination;
  std::string key;  // empty: the environment setting or the build default
  std::string keyFile;  // --key-file: the key read from its first line
};
int RunPack(const PackOptions& options, bool pack);
// Writes SOURCE/Manifest.json for the six tables there.
int RunSeal(const PackOptions& options);

struct GroupOptions {
  PluginOptions plugin;
  std::vector<std::string> inputs;  // JSON Lines files, "-" for standard input
  std::string output;               // empty: standard output
  std::vector<std::string> csv;     // CSV extracts instead of JSON Lines
  std::string mode;                 // the mode of every CSV row, any letter case
  std::string spellKey;
  std::vector<std::string> keep;  // CSV columns copied into the output
  std::string delimiter;          // ",", ";" or a tab; empty: ","
  std::string jobsText;           // --jobs as given
  int jobs = 0;  // 0: one per available core
  std::string jobKind = "threads";  // or "processes": where jobs beyond one work
  bool quiet = false;
  bool allowFailures = false;
  std::string summaryHtml;  // the run summary as a report page
  std::string summaryJson;  // the run summary as JSON
  std::string releases;     // a releases file instead of --refdata
  std::string releaseDate;  // the CSV column holding each record's date
  std::string releaseDateField;  // the JSON Lines member holding it
};
int RunGroup(const GroupOptions& options);

struct ExplainOptions {
  PluginOptions plugin;
  std::string input = "-";
  bool json = false;  // the raw answers, one per line
  bool csv = false;   // INPUT is a CSV extract, read as `group --csv` reads it
  std::string mode;   // with csv
  std::string spellKey;
};
int RunExplain(const ExplainOptions& options);

struct CompareOptions {
  PluginOptions plugin;  // its refdata unused: the two sets are below
  std::string oldRefdata;
  std::string newRefdata;
  std::vector<std::string> inputs;  // JSON Lines requests, or CSV extracts with a mode
  std::string mode;                 // the mode of every CSV row; empty: JSON Lines
  std::string spellKey;
  std::vector<std::string> keep;
  std::string delimiter;
  std::string output;  // the changed records; empty: none written
  std::string report;  // the report page
  bool json = false;   // the summary as JSON on standard output
  int jobs = 0;
  bool quiet = false;
};
int RunCompare(const CompareOptions& options);

struct ServeOptions {
  PluginOptions plugin;
  std::string host = "127.0.0.1";
  int port = 8080;
  int threads = 0;                       // grouping workers; 0: one per core
  uint64_t maxRequests = 64;             // requests with a body in progress at once
  uint64_t maxBody = 4 * 1024 * 1024;    // bytes
  uint64_t maxEpisodes = 1000;           // episodes (or days) of one request
  uint64_t maxCodes = 1000;              // elements of any other list of one request
  uint64_t maxBatchLines = 10000;
  uint64_t maxExplainBody = 1024 * 1024;
  uint64_t maxExplainEpisodes = 100;
  uint64_t maxExplainCodes = 200;
  uint64_t maxExplainLines = 100;
  uint64_t maxHeader = 16 * 1024;        // bytes of request line and headers
  double requestTimeout = 10;            // seconds for one whole request
  double drainSeconds = 30;              // after SIGTERM, for the requests in flight
  bool quiet = false;
};
// The options of `serve` beyond the reference directory and the plug-in.
void AddServeOptions(CLI::App& command, ServeOptions& options);
int RunServe(const ServeOptions& options);

int RunSchema(const PluginOptions& options);
struct CheckOptions {
  PluginOptions plugin;
  bool json = false;  // the report as the plug-in gives it
};
int RunCheck(const CheckOptions& options);
int RunVersion(const std::string& pluginPath);

// Flushes standard output; false, having said why on standard error, when
// anything written to it was lost (a full disk, a closed pipe).
bool FinishOutput(const char* command);

}  // namespace tarrow::tool
