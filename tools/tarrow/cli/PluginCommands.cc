// schema, check and version: the commands that ask the plug-in about itself
// and about a reference directory rather than grouping records.
#include <CLI/CLI.hpp>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

#include "cli/Commands.h"
#include "cli/CommandOptions.h"
#include "loader/PluginLibrary.h"
#include "loader/RefdataOptions.h"
#include "host/ReportProblems.h"

namespace tarrow::tool {

namespace {

using rapidjson::Value;

// Turns a string, integer or boolean member into text, so callers can print and compare every kind
// alike: a count of 1 gives "1" and true gives "true". An absent member, a non-object or another
// type such as a fraction or null gives an empty string, so callers cannot tell these from a
// member that is empty.
std::string Text(const Value& object, const char* key) {
  if (!object.IsObject()) return {};
  auto member = object.FindMember(key);
  if (member == object.MemberEnd()) return {};
  if (member->value.IsString()) return member->value.GetString();
  if (member->value.IsInt64()) return std::to_string(member->value.GetInt64());
  if (member->value.IsBool()) return member->value.GetBool() ? "true" : "false";
  return {};
}

// The result points into the parsed document and is valid only while that document lives. Null
// covers a missing member, one of another type and an object that is no object at all, which lets
// callers skip the section with a single test.
const Value* Array(const Value& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsArray() ? &member->value : nullptr;
}

void PrintFile(const Value& file) {
  std::string name = Text(file, "Name");
  // An absent "Opened" gives empty text and so counts as not opened.
  if (Text(file, "Opened") != "true") {
    std::printf("  %-32s not opened\n", name.c_str());
  } else {
    const std::string rows = Text(file, "RowsLoaded");
    std::printf("  %-32s %s %s loaded\n", name.c_str(), rows.c_str(), rows == "1" ? "row" : "rows");
  }
  // Skipped rows, an early end and a failure are reported whether or not the table was opened,
  // since each depends only on its own member being there.
  if (const Value* skipped = Array(file, "RowsSkipped")) {
    for (const auto& skip : skipped->GetArray())
      std::printf("      %s %s skipped: %s\n", Text(skip, "Rows").c_str(), Text(skip, "Rows") == "1" ? "row" : "rows",
                  Text(skip, "Reason").c_str());
  }
  auto ended = file.FindMember("EndedEarly");
  if (ended != file.MemberEnd() && ended->value.IsObject()) {
    const Value& end = ended->value;
    const std::string found = Text(end, "FieldsFound");
    const std::string ignored = Text(end, "RecordsIgnored");
    // With FieldsFound 3, Width "exact", FieldsExpected 5 and RecordsIgnored 1 the line ends "3
    // fields found, exactly 5 expected; 1 record ignored". A Width that is absent or holds
    // anything else reads "at least".
    std::printf("      table ended early at record %s (line %s): %s %s found, %s %s expected; %s %s ignored\n",
                Text(end, "Record").c_str(), Text(end, "Line").c_str(), found.c_str(), found == "1" ? "field" : "fields",
                Text(end, "Width") == "exact" ? "exactly" : "at least", Text(end, "FieldsExpected").c_str(),
                ignored.c_str(), ignored == "1" ? "record" : "records");
  }
  std::string failure = Text(file, "Failure");
  if (!failure.empty()) std::printf("      failure: %s\n", failure.c_str());
}

// The report as a person reads it; any part the plug-in leaves out is skipped.
void PrintReport(const std::string& json) {
  rapidjson::Document report;
  report.Parse(json.c_str(), json.size());
  // A report that cannot be read as a JSON object is printed as it came, so its content still
  // reaches the user.
  if (report.HasParseError() || !report.IsObject()) {
    std::printf("%s\n", json.c_str());
    return;
  }
  if (const Value* files = Array(report, "Files")) {
    std::printf("Tables:\n");
    for (const auto& file : files->GetArray()) PrintFile(file);
  }
  // The test for an empty array keeps the heading from appearing with nothing under it.
  if (const Value* rules = Array(report, "UndefinedRules"); rules != nullptr && !rules->Empty()) {
    std::printf("Rules named but not defined (such rows never pass):\n");
    for (const auto& rule : rules->GetArray())
      std::printf("  %s in %s: %s %s, first at line %s\n", Text(rule, "Rule").c_str(), Text(rule, "File").c_str(),
                  Text(rule, "Rows").c_str(), Text(rule, "Rows") == "1" ? "row" : "rows", Text(rule, "FirstLine").c_str());
  }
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
  // ProblemTexts takes the JSON text, not the document parsed above, because RunCheck calls it
  // with the raw report too.
  if (const std::vector<std::string> problems = host::ProblemTexts(json); !problems.empty()) {
    std::printf("Problems:\n");
    for (const auto& problem : problems) std::printf("  %s\n", problem.c_str());
  }
}

}  // namespace

// Output is buffered, so a full disk or closed pipe may show only when the buffer is flushed.
// Commands call this after their last print and turn false into a failing exit status. An empty
// command name gives the prefix "tarrow: ", which main uses for --help and --version.
bool FinishOutput(const char* command) {
  // The flush reports a failure of the remaining data, the error flag one from an earlier write.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  const int error = errno;
  std::fprintf(stderr, "tarrow%s%s: cannot write standard output: %s\n", *command != '\0' ? " " : "", command,
               std::strerror(error != 0 ? error : EIO));
  return false;
}

int RunSchema(const PluginOptions& options) {
  PluginLibrary plugin;
  // The last argument asks for preparation, so the reference data is prepared before the schema is
  // read.
  if (!OpenPlugin(plugin, options, true)) return kExitUsage;
  std::string schema = plugin.Schema();
  rapidjson::Document document;
  // The schema is parsed only to be indented; members keep the plug-in's order. Text that does not
  // parse is refused, so standard output never carries a broken schema.
  document.Parse(schema.c_str(), schema.size());
  if (document.HasParseError()) {
    std::fprintf(stderr, "tarrow schema: the plug-in's schema is not valid JSON\n");
    return kExitUsage;
  }
  rapidjson::StringBuffer text;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
  writer.SetIndent(' ', 2);
  document.Accept(writer);
  std::printf("%s\n", text.GetString());
  return FinishOutput("schema") ? kExitOk : kExitUsage;
}

int RunCheck(const CheckOptions& options) {
  PluginLibrary plugin;
  // The plug-in is opened unprepared because the preparation is the thing under test: it runs
  // below, where its report can still be read and printed after a failure.
  if (!OpenPlugin(plugin, options.plugin, false)) return kExitUsage;
  const bool prepared = plugin.Prepare(options.plugin.refdata);
  const std::string report = plugin.PrepareReport();
  if (options.json) {
    std::printf("%s\n", report.c_str());
  } else {
    std::printf("Reference directory: %s\n", WithTrailingSeparator(options.plugin.refdata).c_str());
    if (!report.empty()) PrintReport(report);
    std::printf("Preparation: %s\n", prepared ? "succeeded" : "FAILED");
  }
  // Flushing here puts the report out ahead of the warnings on standard error. Lost output ends
  // the command at once, whatever the preparation gave.
  if (!FinishOutput("check")) return kExitUsage;
  const std::vector<std::string> warnings = RefdataWarnings(report);
  // Warnings and problems go to standard error, so with --json standard output holds nothing but
  // the report.
  for (const auto& warning : warnings) std::fprintf(stderr, "tarrow check: warning: %s\n", warning.c_str());
  for (const auto& problem : host::ProblemTexts(report))
    std::fprintf(stderr, "tarrow check: problem: %s\n", problem.c_str());
  // A failed preparation outranks warnings. After a successful one, warnings alone raise the
  // status; problems are printed but do not change it.
  if (!prepared) return kExitUsage;
  return warnings.empty() ? kExitOk : kExitFailures;
}

int RunVersion(const std::string& pluginPath) {
  // The tool's version comes first, so it is printed even when the plug-in cannot be loaded.
  std::printf("tarrow %s\n", ToolVersion());
  PluginLibrary plugin;
  std::string error;
  // An empty path means the option was not given.
  const std::string path = pluginPath.empty() ? PluginLibrary::DefaultPath() : pluginPath;
  if (!plugin.Load(path, error)) {
    std::fprintf(stderr, "tarrow version: %s\n", error.c_str());
    return kExitUsage;
  }
  std::printf("plug-in %s %d.%d (%s): %s\n", plugin.Name().c_str(), plugin.VersionMajor(), plugin.VersionMinor(),
              path.c_str(), plugin.Description().c_str());
  return FinishOutput("version") ? kExitOk : kExitUsage;
}

Command AddSchemaCommand(CLI::App& app) {
  // Shared with the callback because CLI11 fills the fields while parsing, after this function has
  // returned.
  auto schema = std::make_shared<PluginOptions>();
  auto* schemaCommand = app.add_subcommand("schema", "Print the plug-in's schema: modes and their fields");
  AddPluginOptions(*schemaCommand, "--refdata", *schema);
  return {schemaCommand,
          [schema] { return TakeRefdata(*schema, "schema", "--refdata") ? RunSchema(*schema) : kExitUsage; }};
}

Command AddCheckCommand(CLI::App& app) {
  auto check = std::make_shared<CheckOptions>();
  auto* checkCommand = app.add_subcommand("check", "Prepare with a reference directory and print the preparation report");
  checkCommand->footer(
      Footer("Exit status: 0 when preparation succeeds, 1 when it succeeds with warnings (a table\n"
             "that holds no record or ended early), 2 when it fails."));
  AddPluginOptions(*checkCommand, "DIR", check->plugin);
  checkCommand->add_flag("--json", check->json, "Print the report as the plug-in gives it, as JSON");
  // TakeRefdata works on the options before RunCheck reads them; when it returns false the command
  // ends with kExitUsage and no plug-in is opened.
  return {checkCommand,
          [check] { return TakeRefdata(check->plugin, "check", "DIR") ? RunCheck(*check) : kExitUsage; }};
}

Command AddVersionCommand(CLI::App& app) {
  auto plugin = std::make_shared<std::string>();
  auto* versionCommand = app.add_subcommand("version", "Print the versions of the tool and the plug-in");
  AddPluginOption(*versionCommand, *plugin);
  versionCommand->footer(kEnvironment);
  return {versionCommand, [plugin] { return RunVersion(*plugin); }};
}

}  // namespace tarrow::tool
