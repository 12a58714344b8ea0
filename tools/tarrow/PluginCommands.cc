// schema, check and version: the commands that ask the plug-in about itself
// and about a reference directory rather than grouping records.
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <string>

#include "Commands.h"
#include "PluginLibrary.h"

namespace tarrow::tool {

namespace {

using rapidjson::Value;

// Gives a member as text whatever its JSON type, so the printing code below needs no type checks:
// a string as it is, the integer 12 as "12", a boolean as "true" or "false". A missing member,
// null, a fraction, a nested value or an object that is not one all give an empty string.
std::string Text(const Value& object, const char* key) {
  if (!object.IsObject()) return {};
  auto member = object.FindMember(key);
  if (member == object.MemberEnd()) return {};
  if (member->value.IsString()) return member->value.GetString();
  if (member->value.IsInt64()) return std::to_string(member->value.GetInt64());
  if (member->value.IsBool()) return member->value.GetBool() ? "true" : "false";
  return {};
}

// The pointer leads into the parsed document and lasts only as long as that does. A missing member
// and one of another type both give nullptr, so callers treat them alike.
const Value* Array(const Value& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsArray() ? &member->value : nullptr;
}

void PrintFile(const Value& file) {
  std::string name = Text(file, "Name");
  // A boolean comes back from Text as a word, hence the comparison with "true"; a file entry
  // without the member counts as not opened.
  if (Text(file, "Opened") != "true") {
    std::printf("  %-32s not opened\n", name.c_str());
  } else {
    std::printf("  %-32s %s rows loaded\n", name.c_str(), Text(file, "RowsLoaded").c_str());
  }
  if (const Value* skipped = Array(file, "RowsSkipped")) {
    for (const auto& skip : skipped->GetArray())
      std::printf("      %s rows skipped: %s\n", Text(skip, "Rows").c_str(), Text(skip, "Reason").c_str());
  }
  auto ended = file.FindMember("EndedEarly");
  if (ended != file.MemberEnd() && ended->value.IsObject()) {
    const Value& end = ended->value;
    // Only the width "exact" reads as "exactly"; any other value, or none, reads as "at least".
    // With FieldsFound 3, Width "exact" and FieldsExpected 5 the line says "3 fields found,
    // exactly 5 expected".
    std::printf("      table ended early at record %s (line %s): %s fields found, %s %s expected; %s records ignored\n",
                Text(end, "Record").c_str(), Text(end, "Line").c_str(), Text(end, "FieldsFound").c_str(),
                Text(end, "Width") == "exact" ? "exactly" : "at least", Text(end, "FieldsExpected").c_str(),
                Text(end, "RecordsIgnored").c_str());
  }
  std::string failure = Text(file, "Failure");
  if (!failure.empty()) std::printf("      failure: %s\n", failure.c_str());
}

// The report as a person reads it; any part the plug-in leaves out is skipped.
void PrintReport(const std::string& json) {
  rapidjson::Document report;
  report.Parse(json.c_str(), json.size());
  // A report that is not a JSON object is printed as it came, so the user still sees what the
  // plug-in said.
  if (report.HasParseError() || !report.IsObject()) {
    std::printf("%s\n", json.c_str());
    return;
  }
  if (const Value* files = Array(report, "Files")) {
    std::printf("Tables:\n");
    for (const auto& file : files->GetArray()) PrintFile(file);
  }
  // An empty array prints no heading here, whereas the tables' heading above appears even when no
  // file is listed.
  if (const Value* rules = Array(report, "UndefinedRules"); rules != nullptr && !rules->Empty()) {
    std::printf("Rules named but not defined (such rows never pass):\n");
    for (const auto& rule : rules->GetArray())
      std::printf("  %s in %s: %s rows, first at line %s\n", Text(rule, "Rule").c_str(), Text(rule, "File").c_str(),
                  Text(rule, "Rows").c_str(), Text(rule, "FirstLine").c_str());
  }
  // Unlike the sections around it this is a single object, so at most one missing list is printed.
  auto missing = report.FindMember("MissingList");
  if (missing != report.MemberEnd() && missing->value.IsObject()) {
    const Value& entry = missing->value;
    std::printf("%s: rule %s names list %s (line %s)\n", Text(entry, "Message").c_str(), Text(entry, "Rule").c_str(),
                Text(entry, "List").c_str(), Text(entry, "Line").c_str());
  }
  if (const Value* rules = Array(report, "FailingClauseRules"); rules != nullptr && !rules->Empty()) {
    std::printf("Rules with clauses that always fail:\n");
    for (const auto& rule : rules->GetArray())
      std::printf("  %s (%s)\n", Text(rule, "Rule").c_str(), Text(rule, "Type").c_str());
  }
}

}  // namespace

// Errors are printed here, so a caller only has to return its exit status. With `prepare` false
// the library is loaded but no reference data is read, which leaves the caller to call Prepare
// itself and act on its result.
bool OpenPlugin(PluginLibrary& plugin, const PluginOptions& options, bool prepare) {
  std::string error;
  const std::string path = options.plugin.empty() ? PluginLibrary::DefaultPath() : options.plugin;
  if (!plugin.Load(path, error)) {
    std::fprintf(stderr, "tarrow: %s\n", error.c_str());
    return false;
  }
  if (prepare && !plugin.Prepare(options.refdata)) {
    std::fprintf(stderr, "tarrow: preparation failed with the reference directory %s (run 'tarrow check %s' for the report)\n",
                 options.refdata.c_str(), options.refdata.c_str());
    return false;
  }
  return true;
}

// The schema is asked for only after a successful preparation. It is parsed and written again
// rather than printed directly, which both proves it valid JSON and gives it a uniform indentation
// of two spaces.
int RunSchema(const PluginOptions& options) {
  PluginLibrary plugin;
  if (!OpenPlugin(plugin, options, true)) return kExitUsage;
  std::string schema = plugin.Schema();
  rapidjson::Document document;
  document.Parse(schema.c_str(), schema.size());
  if (document.HasParseError()) {
    std::fprintf(stderr, "tarrow: the plug-in's schema is not valid JSON\n");
    return kExitUsage;
  }
  rapidjson::StringBuffer text;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
  writer.SetIndent(' ', 2);
  document.Accept(writer);
  std::printf("%s\n", text.GetString());
  return kExitOk;
}

// Opens the plug-in without preparing it, because OpenPlugin would give up on a failed
// preparation, and that is when the report matters most. The result is kept, the report printed
// either way, and the result then decides both the last line and the exit status.
int RunCheck(const PluginOptions& options) {
  PluginLibrary plugin;
  if (!OpenPlugin(plugin, options, false)) return kExitUsage;
  const bool prepared = plugin.Prepare(options.refdata);
  std::printf("Reference directory: %s\n", WithTrailingSeparator(options.refdata).c_str());
  std::string report = plugin.PrepareReport();
  if (!report.empty()) PrintReport(report);
  std::printf("Preparation: %s\n", prepared ? "succeeded" : "FAILED");
  return prepared ? kExitOk : kExitUsage;
}

// The tool's own version is printed before the plug-in is loaded, so it appears even when loading
// fails. No reference directory is needed, since nothing is prepared.
int RunVersion(const std::string& pluginPath) {
  std::printf("tarrow %s\n", ToolVersion());
  PluginLibrary plugin;
  std::string error;
  const std::string path = pluginPath.empty() ? PluginLibrary::DefaultPath() : pluginPath;
  if (!plugin.Load(path, error)) {
    std::fprintf(stderr, "tarrow: %s\n", error.c_str());
    return kExitUsage;
  }
  std::printf("plug-in %s %d.%d (%s): %s\n", plugin.Name().c_str(), plugin.VersionMajor(), plugin.VersionMinor(),
              path.c_str(), plugin.Description().c_str());
  return kExitOk;
}

}  // namespace tarrow::tool
