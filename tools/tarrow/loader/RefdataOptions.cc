/*
 * Takes a plug-in from its options to a usable state: the key file is read and handed over, the
 * library prepares with the reference directory, and the JSON report it then gives becomes warning
 * and problem lines on standard error. OpenPlugin loads the library and can go on to
 * PrepareChecked, which also serves a library that is already loaded. The key must be set before
 * Prepare, and the report read after it.
 */
#include "loader/RefdataOptions.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "loader/PluginOptions.h"
#include "loader/PluginLibrary.h"
#include "host/ReportProblems.h"

namespace tarrow::tool {

namespace {

using rapidjson::Value;

// A missing member and one that is no 64-bit integer both count as 0, so a report entry without
// "RowsLoaded" reads as a table with no record.
int64_t Number(const Value& object, const char* key) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsInt64() ? member->value.GetInt64() : 0;
}

std::string Prefix(const PluginOptions& options) {
  return options.command.empty() ? std::string("tarrow: ") : "tarrow " + options.command + ": ";
}

}  // namespace

std::vector<std::string> RefdataWarnings(const std::string& report) {
  std::vector<std::string> warnings;
  rapidjson::Document document;
  document.Parse(report.c_str(), report.size());
  // An empty report, as from a plug-in without the report export, ends here with no warnings.
  if (document.HasParseError() || !document.IsObject()) return warnings;
  auto files = document.FindMember("Files");
  if (files == document.MemberEnd() || !files->value.IsArray()) return warnings;
  for (const auto& file : files->value.GetArray()) {
    if (!file.IsObject()) continue;
    auto name = file.FindMember("Name");
    auto open = file.FindMember("Opened");
    if (name == file.MemberEnd() || !name->value.IsString() || open == file.MemberEnd() || !open->value.IsBool() ||
        !open->value.GetBool())
      continue;
    const std::string table = name->value.GetString();
    const int64_t rows = Number(file, "RowsLoaded");
    std::string warning;
    if (rows == 0) warning = table + " holds no record";
    auto ended = file.FindMember("EndedEarly");
    const bool endedEarly = ended != file.MemberEnd() && ended->value.IsObject();
    if (endedEarly) {
      const Value& end = ended->value;
      const int64_t ignored = Number(end, "RecordsIgnored");
      warning = (warning.empty() ? table : warning + ": it") + " ended early at record " +
                std::to_string(Number(end, "Record")) + " (line " + std::to_string(Number(end, "Line")) + "); " +
                std::to_string(ignored) + (ignored == 1 ? " record" : " records") + " ignored";
    }
    if (!warning.empty()) warnings.push_back(std::move(warning));
  }
  // The plug-in's own warnings: a file that may have been cut short, a
  // directory given without its separator.
  auto own = document.FindMember("Warnings");
  if (own != document.MemberEnd() && own->value.IsArray()) {
    for (const auto& warning : own->value.GetArray())
      if (warning.IsString()) warnings.emplace_back(warning.GetString(), warning.GetStringLength());
  }
  return warnings;
}

bool ReadKeyFile(const std::string& path, std::string& key, std::string& error) {
  // At most this much is read, so that a device such as /dev/zero or a
  // huge file cannot exhaust memory: a pass phrase is one short line.
  constexpr size_t kLongestLine = 4096;
  std::ifstream file(path, std::ios::binary);
  // The longest line, its CR LF, and one byte to see whether more follows.
  std::string text(kLongestLine + 3, '\0');
  if (file) file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the stream's eof and fail bits but not bad, so fail would
  // be the wrong test for an unreadable file.
  if (!file.is_open() || file.bad()) {
    error = "cannot read the key file " + path;
    return false;
  }
  text.resize(static_cast<size_t>(file.gcount()));
  key = text.substr(0, text.find('\n'));
  // For "abc\r\n" the key becomes "abc" and the rest is empty; "abc\n\n" leaves "\n" as the rest
  // and is refused. Without a newline the key is the whole text and there is no rest.
  const std::string rest = key.size() < text.size() ? text.substr(key.size() + 1) : std::string();
  if (key.ends_with('\r')) key.pop_back();
  // Tested after the CR is dropped, so 4096 bytes plus CR LF still pass, while 4099 bytes without
  // a newline fail.
  if (key.size() > kLongestLine) {
    error = "the key file " + path + " holds a first line longer than " + std::to_string(kLongestLine) + " bytes";
    return false;
  }
  // A lone line end counts as empty; a blank first line with text after it falls to the next test.
  if (key.empty() && rest.empty()) {
    error = "the key file " + path + " is empty";
    return false;
  }
  // A NUL has to be refused because Prepare passes the key as a C string, which would end there.
  if (!rest.empty() || key.empty() || key.find('\r') != std::string::npos ||
      key.find('\0') != std::string::npos) {
    error = "the key file " + path + " holds more than one line";
    return false;
  }
  return true;
}

bool UseKeyFile(const PluginOptions& options, PluginLibrary& plugin) {
  if (options.keyFile.empty()) return true;
  std::string key;
  std::string error;
  if (!ReadKeyFile(options.keyFile, key, error)) {
    std::fprintf(stderr, "%s%s\n", Prefix(options).c_str(), error.c_str());
    return false;
  }
  plugin.SetKey(std::move(key));
  return true;
}

bool PrepareChecked(PluginLibrary& plugin, const PluginOptions& options) {
  const std::string prefix = Prefix(options);
  if (!UseKeyFile(options, plugin)) return false;
  // Tested before Prepare, which would return the same false without saying why.
  if (plugin.HasKey() && !plugin.CanPrepareWithKey()) {
    std::fprintf(stderr, "%sthe plug-in has no CS_PrepareWithKey, so it cannot take --key-file; set TARROW_REFDATA_KEY\n",
                 prefix.c_str());
    return false;
  }
  const bool prepared = plugin.Prepare(options.refdata);
  const std::vector<std::string> warnings = RefdataWarnings(plugin.PrepareReport());
  // The warnings are read even after a failure, as they may explain it; --quiet hides them only
  // when preparation succeeded and --strict is off.
  if (!options.quiet || !prepared || options.strict)
    for (const auto& warning : warnings) std::fprintf(stderr, "%swarning: %s\n", prefix.c_str(), warning.c_str());
  if (!prepared) {
    // The plug-in's own reasons (a wrong pass phrase among them), as it states them.
    for (const auto& problem : host::ProblemTexts(plugin.PrepareReport()))
      std::fprintf(stderr, "%sproblem: %s\n", prefix.c_str(), problem.c_str());
    std::fprintf(stderr, "%spreparation failed with the reference directory %s (run 'tarrow check %s' for the report)\n",
                 prefix.c_str(), options.refdata.c_str(), options.refdata.c_str());
    return false;
  }
  if (options.strict && !warnings.empty()) {
    std::fprintf(stderr, "%s--strict: the reference directory %s has warnings; nothing is grouped\n", prefix.c_str(),
                 options.refdata.c_str());
    return false;
  }
  return true;
}

bool OpenPlugin(PluginLibrary& plugin, const PluginOptions& options, bool prepare) {
  // The key file comes first, so that a bad one stops the command before the library is loaded.
  // With `prepare` false the key is still set, ready for a later Prepare.
  if (!UseKeyFile(options, plugin)) return false;
  std::string error;
  const std::string path = options.plugin.empty() ? PluginLibrary::DefaultPath() : options.plugin;
  if (!plugin.Load(path, error)) {
    std::fprintf(stderr, "%s%s\n", Prefix(options).c_str(), error.c_str());
    return false;
  }
  return !prepare || PrepareChecked(plugin, options);
}

}  // namespace tarrow::tool
