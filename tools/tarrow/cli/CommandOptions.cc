/*
 * Binds the options that several commands have in common to variables of the caller, and turns the
 * parsed text into usable values afterwards. CLI11 fills the bound strings and flags during
 * parsing, so they must outlive it. The Take functions run after that, for the one command being
 * run; on a bad value they print a line naming that command to standard error and return false,
 * leaving their target for the caller not to use.
 */
#include "cli/CommandOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "loader/PluginOptions.h"
#include "loader/RefdataOptions.h"

namespace tarrow::tool {

const char* const kExitStatuses =
    "Exit status: 0 when every record grouped, 1 when some records failed to group\n"
    "(0 with --allow-failures), 2 for a usage error, an unreadable input or output,\n"
    "or a failed preparation, 130 after SIGINT and 143 after SIGTERM.";

const char* const kEnvironment =
    "Environment: TARROW_REFDATA_KEY, the pass phrase of the reference files (else\n"
    "the build default; --key-file FILE reads it from a file instead), TARROW_REFDATA,\n"
    "the reference directory, and TARROW_PLUGIN, the plug-in library.";

std::string Footer(const char* text) { return std::string(text) + "\n\n" + kEnvironment; }

void AddPluginOption(CLI::App& command, std::string& plugin) {
  command.add_option("--plugin", plugin,
                     "The plug-in library (default: TARROW_PLUGIN, else libtarrow.so next to tarrow or in ../lib)");
}

void AddPluginOptions(CLI::App& command, const char* name, PluginOptions& options) {
  options.command = command.get_name();
  command.add_option(name, options.refdata, "Reference directory of enciphered tables (default: TARROW_REFDATA)")
      ->check(CLI::ExistingDirectory);
  AddKeyFileOption(command, options.keyFile,
                   "Read the pass phrase of the reference files from the first line of this file "
                   "(default: TARROW_REFDATA_KEY, else the build default)");
  AddPluginOption(command, options.plugin);
  // A footer that is already there stays, so a command with a text of its own sets it before this
  // call or replaces it later.
  if (command.get_footer().empty()) command.footer(kEnvironment);
}

void AddStrictOption(CLI::App& command, PluginOptions& options) {
  command.add_flag("--strict", options.strict,
                   "Refuse a reference set with warnings (a table that holds no record or ended early)");
}

void AddKeyFileOption(CLI::App& command, std::string& keyFile, const char* help) {
  command.add_option("--key-file", keyFile, help);
}

void AddKeyOptions(CLI::App& command, std::string& key, std::string& keyFile) {
  auto* phrase = command.add_option("--key", key, "Pass phrase (default: TARROW_REFDATA_KEY, else the build default)");
  command.add_option("--key-file", keyFile, "Read the pass phrase from the first line of this file")->excludes(phrase);
}

bool TakeKeyFile(const std::string& keyFile, std::string& key, const char* command) {
  // No file was named: the key keeps what it held, such as a phrase from --key.
  if (keyFile.empty()) return true;
  std::string error;
  if (!ReadKeyFile(keyFile, key, error)) {
    std::fprintf(stderr, "tarrow %s: %s\n", command, error.c_str());
    return false;
  }
  return true;
}

// Read here, not through CLI11's envname, which would also check the
// variable for the commands that were not run.
bool TakeRefdata(PluginOptions& options, const char* command, const char* name) {
  // A directory given through AddPluginOptions was checked while parsing, so only the
  // environment's value is tested below.
  if (options.refdata.empty()) {
    const char* fallback = std::getenv("TARROW_REFDATA");
    // A variable that is set but empty counts as not set.
    if (fallback == nullptr || *fallback == '\0') {
      std::fprintf(stderr, "tarrow %s: %s is required (or set TARROW_REFDATA)\n", command, name);
      return false;
    }
    // With an error code the test does not throw; a path that cannot be examined gives false and
    // the same message.
    std::error_code error;
    if (!std::filesystem::is_directory(fallback, error)) {
      std::fprintf(stderr, "tarrow %s: TARROW_REFDATA: Directory does not exist: %s\n", command, fallback);
      return false;
    }
    options.refdata = fallback;
  }
  return true;
}

bool TakeJobs(const std::string& text, int& jobs, const char* command) {
  if (text.empty()) return true;
  int number = 0;
  // At most five digits keep std::stoi within range. "00008" gives 8, while "-1", "+4" and
  // "100000" are refused here.
  const bool digits = text.find_first_not_of("0123456789") == std::string::npos && text.size() < 6;
  if (digits) number = std::stoi(text);
  if (!digits || number < 1 || number > 4096) {
    std::fprintf(stderr, "tarrow %s: --jobs wants a number from 1 to 4096, not '%s'\n", command, text.c_str());
    return false;
  }
  jobs = number;
  return true;
}

std::vector<std::string> SplitCommas(const std::vector<std::string>& lists) {
  std::vector<std::string> names;
  for (const std::string& list : lists)
    for (size_t start = 0; start <= list.size();) {
      // Without a further comma the piece ends at the end of the text, and the next start lies
      // past it, which ends the loop. For "a,,b": start 0 gives "a", start 2 finds its comma at
      // once and adds nothing, start 3 gives "b", start 5 stops.
      const size_t comma = std::min(list.find(',', start), list.size());
      if (comma > start) names.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
  return names;
}

}  // namespace tarrow::tool
