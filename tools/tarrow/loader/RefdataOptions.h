// What every command that prepares the plug-in shares about its reference
// set: the pass phrase read from a key file, the warnings that the
// preparation report gives (tables that hold no record or ended early, the
// likely wrong pass phrase when no table yields its records, and the report's
// own "Warnings"), and --strict,
// which refuses a set with warnings.
#pragma once

#include <string>
#include <vector>

namespace tarrow::tool {

class PluginLibrary;
struct PluginOptions;

// The warnings of a preparation report, one sentence each, without prefix.
std::vector<std::string> RefdataWarnings(const std::string& report);

// The pass phrase in `path`: its first line, without the line end. False
// with a message naming the file, never the key, when it cannot be read, is
// empty, holds more than one line or a first line longer than 4096 bytes
// (no more than that is read).
bool ReadKeyFile(const std::string& path, std::string& key, std::string& error);

// Reads the key file of `options`, when one is named, into the key that
// `plugin` prepares with; false with a message on standard error.
bool UseKeyFile(const PluginOptions& options, PluginLibrary& plugin);

// Prepares with the options' reference directory and prints the report's
// warnings on standard error (unless quiet). False, having said why, when
// preparation fails or when --strict meets a warning.
bool PrepareChecked(PluginLibrary& plugin, const PluginOptions& options);

// Loads the plug-in named by the options and, when asked, prepares it
// through PrepareChecked; on failure says why on standard error.
bool OpenPlugin(PluginLibrary& plugin, const PluginOptions& options, bool prepare);

}  // namespace tarrow::tool
