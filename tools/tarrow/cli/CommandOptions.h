// The options and help texts that several commands share, and the checks
// that turn what was parsed into their options.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tarrow::tool {

struct PluginOptions;

extern const char* const kExitStatuses;
extern const char* const kEnvironment;
// `text`, then the environment the tool reads.
std::string Footer(const char* text);

// --plugin.
void AddPluginOption(CLI::App& command, std::string& plugin);
// The reference directory (an option or a positional, by `name`), its key
// file and the plug-in.
void AddPluginOptions(CLI::App& command, const char* name, PluginOptions& options);
void AddStrictOption(CLI::App& command, PluginOptions& options);

// --key-file FILE, with `help`; the pass phrase is read when the plug-in is
// prepared (UseKeyFile) or by TakeKeyFile.
void AddKeyFileOption(CLI::App& command, std::string& keyFile, const char* help);
// --key PHRASE and --key-file FILE, which exclude each other.
void AddKeyOptions(CLI::App& command, std::string& key, std::string& keyFile);
// The pass phrase of a named key file into `key`; false, having said why on
// standard error, when the file cannot be used.
bool TakeKeyFile(const std::string& keyFile, std::string& key, const char* command);

// The reference directory falls back to TARROW_REFDATA; false, having said
// why, when neither names a directory.
bool TakeRefdata(PluginOptions& options, const char* command, const char* name);
// --jobs as given: a whole number from 1 to 4096 into `jobs`, which an empty
// text leaves as it is; false, having said why, for anything else.
bool TakeJobs(const std::string& text, int& jobs, const char* command);
// "--keep a,b --keep c": a, b, c.
std::vector<std::string> SplitCommas(const std::vector<std::string>& lists);

}  // namespace tarrow::tool
