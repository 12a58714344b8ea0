// The tarrow command-line host: one subcommand per job an analyst or a
// reference-data maintainer runs. Options and help come from CLI11; each
// command's work lives in its own file.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "RefdataOptions.h"

namespace {

using namespace tarrow::tool;

// Shared by the footers of group and explain; compare and check state their own, because their
// results mean something else.
constexpr const char* kExitStatuses =
    "Exit status: 0 when every record grouped, 1 when some records failed to group\n"
    "(0 with --allow-failures), 2 for a usage error, an unreadable input or output,\n"
    "or a failed preparation, 130 after SIGINT and 143 after SIGTERM.";

// The one text about the variables, appended by Footer or used alone as a footer, so that the
// commands' help texts agree.
constexpr const char* kEnvironment =
    "Environment: TARROW_REFDATA_KEY, the pass phrase of the reference files (else\n"
    "the build default; --key-file FILE reads it from a file instead), TARROW_REFDATA,\n"
    "the reference directory, and TARROW_PLUGIN, the plug-in library.";

std::string Footer(const char* text) { return std::string(text) + "\n\n" + kEnvironment; }

// Declares pack or unpack, which differ only in their texts and in the variables bound. CLI11
// keeps references to `options` and `keyFile` and fills them during parsing, so both must outlive
// app.parse. SRC must exist, while DST is left unchecked because it may have to be created.
CLI::App* AddPackCommand(CLI::App& app, const char* name, const char* description, const char* from,
                         const char* to, PackOptions& options, std::string& keyFile) {
  auto* command = app.add_subcommand(name, description);
  command->add_option("SRC", options.source, from)->required()->check(CLI::ExistingDirectory);
  command->add_option("DST", options.destination, to)->required();
  // The two sources of a pass phrase exclude each other, since TakeKeyFile overwrites
  // `options.key` with the file's line.
  auto* key =
      command->add_option("--key", options.key, "Pass phrase (default: TARROW_REFDATA_KEY, else the build default)");
  command->add_option("--key-file", keyFile, "Read the pass phrase from the first line of this file")
      ->excludes(key);
  command->footer(kEnvironment);
  return command;
}

// Kept apart from AddPluginOptions because version and compare take a plug-in but not a single
// reference directory.
void AddPluginOption(CLI::App& command, std::string& plugin) {
  command.add_option("--plugin", plugin,
                     "The plug-in library (default: TARROW_PLUGIN, else libtarrow.so next to tarrow or in ../lib)");
}

// The reference directory (an option or a positional, by `name`), its key
// file and the plug-in.
void AddPluginOptions(CLI::App& command, const char* name, PluginOptions& options) {
  // The name goes into the prefix of messages printed while loading and preparing, such as "tarrow
  // group: ".
  options.command = command.get_name();
  // Not marked required, since TakeRefdata fills in an absent directory after parsing. The check
  // covers only a value given on the command line.
  command.add_option(name, options.refdata, "Reference directory of enciphered tables (default: TARROW_REFDATA)")
      ->check(CLI::ExistingDirectory);
  command.add_option("--key-file", options.keyFile,
                     "Read the pass phrase of the reference files from the first line of this file "
                     "(default: TARROW_REFDATA_KEY, else the build default)");
  AddPluginOption(command, options.plugin);
  // A footer set earlier stays, as for check; group and explain set theirs afterwards and replace
  // this one.
  if (command.get_footer().empty()) command.footer(kEnvironment);
}

// Separate because schema and check take the plug-in options without it; check tells of warnings
// through its exit status instead.
void AddStrictOption(CLI::App& command, PluginOptions& options) {
  command.add_flag("--strict", options.strict,
                   "Refuse a reference set with warnings (a table that holds no record or ended early)");
}

std::string CommandNames(const CLI::App& app) {
  std::string names;
  // With a filter, get_subcommands lists the declared commands; without one it would list only
  // those that were parsed.
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    names += (names.empty() ? "" : ", ") + command->get_name();
  return names;
}

// --jobs: a whole number of worker processes.
bool TakeJobs(GroupOptions& options, const char* command = "group") {
  // The value arrives as text so that a bad one gets this function's message instead of CLI11's
  // conversion error. When --jobs is absent, `options.jobs` keeps its default.
  if (options.jobsText.empty()) return true;
  int jobs = 0;
  // At most five digits, so stoi cannot overflow. "0008" gives 8; "-1", "4x" and "100000" fail the
  // digit test, while "0" and "5000" pass it and fail the range.
  bool digits = options.jobsText.find_first_not_of("0123456789") == std::string::npos && options.jobsText.size() < 6;
  if (digits) jobs = std::stoi(options.jobsText);
  if (!digits || jobs < 1 || jobs > 4096) {
    std::fprintf(stderr, "tarrow %s: --jobs wants a number from 1 to 4096, not '%s'\n", command,
                 options.jobsText.c_str());
    return false;
  }
  options.jobs = jobs;
  return true;
}

// CLI11's message with the tool's prefix: "tarrow: " before any command,
// "tarrow COMMAND: " inside one, and an unknown command named as such.
int UsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  // Parsing may fail in a command's options after the command itself was recognised; parsed()
  // finds that command, and the message then points to its help.
  const CLI::App* command = nullptr;
  for (const CLI::App* candidate : app.get_subcommands([](const CLI::App*) { return true; }))
    if (candidate->parsed()) command = candidate;
  if (command == nullptr) {
    // "tarrow grp" names an unknown command, "tarrow" alone lacks one, and "tarrow --bogus" gets
    // CLI11's own text.
    std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-')
      std::fprintf(stderr, "tarrow: unknown command '%s' (the commands are %s)\n", first.c_str(),
                   CommandNames(app).c_str());
    else if (first.empty())
      std::fprintf(stderr, "tarrow: a command is required (the commands are %s)\n", CommandNames(app).c_str());
    else
      std::fprintf(stderr, "tarrow: %s (see 'tarrow --help')\n", error.what());
    return kExitUsage;
  }
  std::fprintf(stderr, "tarrow %s: %s (see 'tarrow %s --help')\n", command->get_name().c_str(), error.what(),
               command->get_name().c_str());
  return kExitUsage;
}

// `tarrow help [COMMAND]`.
int RunHelp(CLI::App& app, const std::string& name) {
  // CLI11 shows the help of the command that was parsed, here `help` itself.
  app.clear();
  if (name.empty()) {
    std::printf("%s", app.help().c_str());
  } else {
    const CLI::App* command = nullptr;
    for (const CLI::App* candidate : app.get_subcommands([](const CLI::App*) { return true; }))
      if (candidate->get_name() == name) command = candidate;
    if (command == nullptr) {
      std::fprintf(stderr, "tarrow help: unknown command '%s' (the commands are %s)\n", name.c_str(),
                   CommandNames(app).c_str());
      return kExitUsage;
    }
    std::printf("%s", command->help().c_str());
  }
  // Standard output is buffered, so a failed write may show only when the output is finished; help
  // that was lost must not leave with success.
  return FinishOutput("help") ? kExitOk : kExitUsage;
}

// The reference directory falls back to TARROW_REFDATA. It is read here, not
// through CLI11's envname, which would also check the variable for the
// commands that were not run.
bool TakeRefdata(PluginOptions& options, const char* command, const char* name) {
  // The option wins over the variable, and an empty variable counts as unset. `name` is what the
  // command calls its directory: "DIR" for check, "--refdata" elsewhere.
  if (options.refdata.empty()) {
    const char* fallback = std::getenv("TARROW_REFDATA");
    if (fallback == nullptr || *fallback == '\0') {
      std::fprintf(stderr, "tarrow %s: %s is required (or set TARROW_REFDATA)\n", command, name);
      return false;
    }
    std::error_code error;
    // The variable gets the test that CLI11 makes for the option. The overload with an error code
    // answers false for a path it cannot examine instead of throwing.
    if (!std::filesystem::is_directory(fallback, error)) {
      std::fprintf(stderr, "tarrow %s: TARROW_REFDATA: Directory does not exist: %s\n", command, fallback);
      return false;
    }
    options.refdata = fallback;
  }
  return true;
}

// "--keep a,b --keep c": a, b, c.
std::vector<std::string> SplitCommas(const std::vector<std::string>& lists) {
  // Empty names are dropped, while spaces, order and duplicates are kept.
  std::vector<std::string> names;
  for (const std::string& list : lists)
    for (size_t start = 0; start <= list.size();) {
      // Capping npos at the size is what ends the loop: npos + 1 would wrap to 0 and start over.
      // For "a,,b" the commas are found at 1 and 2 and the end at 4, giving a and b; start then
      // becomes 5 and the loop stops.
      const size_t comma = std::min(list.find(',', start), list.size());
      if (comma > start) names.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
  return names;
}

// pack and unpack take the key file's pass phrase as their key.
bool TakeKeyFile(PackOptions& options, const std::string& keyFile, const char* command) {
  // Without a key file, `options.key` keeps what --key gave, possibly nothing.
  if (keyFile.empty()) return true;
  std::string error;
  if (!ReadKeyFile(keyFile, options.key, error)) {
    std::fprintf(stderr, "tarrow %s: %s\n", command, error.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Declares the commands with their options, parses once, then runs the one that was named. The
// option structs live in main because CLI11 writes into them while parsing. Values that need more
// than the parser's checks (the number of jobs, comma lists, the reference directory, key files)
// are finished after it and before the command starts.
int main(int argc, char** argv) {
  // A reader that goes away (`tarrow group ... | head -1`) makes a write
  // fail with EPIPE, which every command reports with exit 2, rather than
  // ending the tool silently with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  CLI::App app{"tarrow - group casemix records into HRGs with the tarrow plug-in"};
  // Exactly one command: a call without any is a parse error, which UsageError puts into words.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tarrow ") + ToolVersion());
  app.footer(Footer("Run 'tarrow COMMAND --help' (or 'tarrow help COMMAND') for the options of a command."));

  GroupOptions group;
  auto* groupCommand = app.add_subcommand("group", "Group JSON Lines requests, or a CSV extract, through the plug-in");
  AddPluginOptions(*groupCommand, "--refdata", group.plugin);
  AddStrictOption(*groupCommand, group.plugin);
  auto* input = groupCommand->add_option(
      "INPUT", group.inputs, "JSON Lines requests, one per line; several files are grouped in order (default: -, standard input)");
  groupCommand->add_option("-o,--output", group.output, "Output file, written whole or not at all (default: standard output)");
  auto* csv = groupCommand->add_option("--csv", group.csv,
                                       "Group these CSV extracts instead, in order (- for standard input)");
  auto* mode = groupCommand->add_option("--mode", group.mode,
                                        "Mode of every CSV row: APC, NAC, EM, ACC, NCC, PCC or NRD, in any letter case");
  auto* spellKey = groupCommand->add_option("--spell-key", group.spellKey,
                                            "CSV column whose consecutive equal values form one request");
  // TakeAll gathers repeated uses, each taking one value; the commas inside a value are split
  // after parsing.
  auto* keep = groupCommand->add_option("--keep", group.keep, "CSV columns to copy into the output, comma-separated")
                   ->expected(1)
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* delimiter = groupCommand->add_option("--delimiter", group.delimiter,
                                             "Cell separator of the CSV input and output: ',', ';' or tab (default: ',')");
  // Each needs the other, so neither --csv without a mode nor a mode for JSON Lines gets past the
  // parser.
  csv->needs(mode);
  mode->needs(csv);
  spellKey->needs(csv);
  keep->needs(csv);
  delimiter->needs(csv);
  // With --csv the files are that option's own values, so a positional INPUT beside it is refused.
  input->excludes(csv);
  groupCommand->add_option("-j,--jobs", group.jobsText, "Jobs grouping at once, 1 to 4096 (default: one per core)");
  groupCommand->add_option("--job-kind", group.jobKind,
                           "threads: jobs are threads sharing one prepared plug-in (default); "
                           "processes: forked worker processes")
      ->check(CLI::IsMember({"threads", "processes"}));
  groupCommand->add_flag("-q,--quiet", group.quiet, "No progress, no summary and no reference-set warnings");
  groupCommand->add_flag("--allow-failures", group.allowFailures, "Exit 0 even when some records failed to group");
  groupCommand->add_option("--summary", group.summaryHtml,
                           "Write the run summary as a report page: HTML that opens offline, with charts and tables "
                           "(its charting library: Debian's libjs-chart.js, or the file TARROW_CHART_JS names)");
  groupCommand->add_option("--summary-json", group.summaryJson, "Write the run summary as JSON");
  // With releases the reference directories come from the file, so main then skips the demand for
  // --refdata or TARROW_REFDATA.
  auto* releases = groupCommand->add_option(
      "--releases", group.releases,
      "A JSON file of releases ([{\"From\":\"20230401\",\"To\":\"20240331\",\"Refdata\":\"DIR\"}, ...]): "
      "each record is grouped with the release covering its date, instead of --refdata");
  auto* releaseDate = groupCommand->add_option("--release-date", group.releaseDate,
                                               "CSV column holding each record's date (YYYYMMDD) for --releases");
  auto* releaseField = groupCommand->add_option(
      "--release-date-field", group.releaseDateField,
      "Member of the spell, or else of its first episode, holding the date (YYYYMMDD) for --releases");
  // The date is a column in CSV rows and a member in JSON Lines, so --csv is needed by the one
  // option and excluded by the other.
  releaseDate->needs(releases)->needs(csv);
  releaseField->needs(releases)->excludes(csv);
  groupCommand->footer(Footer(kExitStatuses));

  ExplainOptions explain;
  auto* explainCommand = app.add_subcommand("explain", "Group JSON Lines requests and print why each record got its HRG");
  AddPluginOptions(*explainCommand, "--refdata", explain.plugin);
  AddStrictOption(*explainCommand, explain.plugin);
  explainCommand->add_option("INPUT", explain.input, "JSON Lines requests, one per line (default: -, standard input)");
  explainCommand->add_flag("--json", explain.json, "Print the plug-in's answers with their traces, one per line");
  // A flag here, telling how INPUT is read, while group's --csv takes the files themselves.
  explainCommand->add_flag("--csv", explain.csv, "INPUT is a CSV extract, read as 'group --csv' reads it");
  explainCommand->add_option("--mode", explain.mode, "The mode of a CSV extract's rows, in any letter case (with --csv)");
  explainCommand->add_option("--spell-key", explain.spellKey,
                             "The column whose consecutive equal values form one spell (with --csv)");
  explainCommand->footer(Footer(kExitStatuses));

  CompareOptions compare;
  auto* compareCommand =
      app.add_subcommand("compare", "Group JSON Lines requests with two reference sets and report what changes");
  // Set by hand, since compare has two reference directories and so does not go through
  // AddPluginOptions, which would add --refdata.
  compare.plugin.command = "compare";
  // Both directories are required and have no fallback to TARROW_REFDATA, which can name only one
  // set.
  compareCommand->add_option("--old", compare.oldRefdata, "The reference directory in use")
      ->required()
      ->check(CLI::ExistingDirectory);
  compareCommand->add_option("--new", compare.newRefdata, "The reference directory to compare with it")
      ->required()
      ->check(CLI::ExistingDirectory);
  compareCommand->add_option("INPUT", compare.inputs,
                             "JSON Lines requests, or CSV extracts with --mode (default: -, standard input)");
  // Here --mode alone switches to CSV input, so the CSV options below depend on it; compare has no
  // --csv.
  auto* compareMode = compareCommand->add_option(
      "--mode", compare.mode, "The INPUTs are CSV extracts of this mode (APC, NAC, EM, ACC, NCC, PCC or NRD)");
  compareCommand->add_option("--spell-key", compare.spellKey, "CSV column whose consecutive equal values form one request")
      ->needs(compareMode);
  // expected(1) keeps --keep from taking the INPUT names after it as further columns: in "--keep a
  // x.csv" only "a" belongs to it.
  compareCommand->add_option("--keep", compare.keep, "CSV columns to copy into the output, comma-separated")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->needs(compareMode);
  compareCommand->add_option("--delimiter", compare.delimiter, "Cell separator of the CSV input and output (default: ',')")
      ->needs(compareMode);
  compareCommand->add_option("-o,--output", compare.output,
                             "Write each changed record with both answers here, as JSON Lines, or CSV with --mode "
                             "(default: none)");
  compareCommand->add_option("--report", compare.report, "Write the summary as a report page: HTML that opens offline (its charting library: "
                             "Debian's libjs-chart.js, or the file TARROW_CHART_JS names)");
  compareCommand->add_flag("--json", compare.json, "Print the summary as JSON on standard output");
  // Held apart because TakeJobs works on GroupOptions; the number is carried over after parsing.
  std::string compareJobs;
  compareCommand->add_option("-j,--jobs", compareJobs, "Threads grouping at once, 1 to 4096 (default: one per core)");
  compareCommand->add_option("--key-file", compare.plugin.keyFile,
                             "Read the pass phrase of both sets from the first line of this file");
  AddPluginOption(*compareCommand, compare.plugin.plugin);
  AddStrictOption(*compareCommand, compare.plugin);
  compareCommand->add_flag("-q,--quiet", compare.quiet, "No progress, no summary and no reference-set warnings");
  compareCommand->footer(Footer("Exit status: 0 when the comparison ran, 2 for a usage error, an unreadable input or\n"
                                "output, or a failed preparation."));

  ServeOptions serve;
  auto* serveCommand = app.add_subcommand("serve", "Serve grouping over HTTP, with a single-case page at /");
  AddPluginOptions(*serveCommand, "--refdata", serve.plugin);
  AddStrictOption(*serveCommand, serve.plugin);
  AddServeOptions(*serveCommand, serve);

  PluginOptions schema;
  auto* schemaCommand = app.add_subcommand("schema", "Print the plug-in's schema: modes and their fields");
  AddPluginOptions(*schemaCommand, "--refdata", schema);

  CheckOptions check;
  auto* checkCommand = app.add_subcommand("check", "Prepare with a reference directory and print the preparation report");
  // Set before AddPluginOptions, which then leaves this footer alone. The name "DIR" has no
  // dashes, which makes the directory a positional.
  checkCommand->footer(
      Footer("Exit status: 0 when preparation succeeds, 1 when it succeeds with warnings (a table\n"
             "that holds no record or ended early), 2 when it fails."));
  AddPluginOptions(*checkCommand, "DIR", check.plugin);
  checkCommand->add_flag("--json", check.json, "Print the report as the plug-in gives it, as JSON");

  PackOptions pack;
  std::string packKeyFile;
  auto* packCommand = AddPackCommand(app, "pack", "Encipher SRC/*.csv into DST/*.csv.enc", "Directory of plaintext tables",
                                     "Directory for the enciphered tables (created when missing)", pack, packKeyFile);
  PackOptions seal;
  std::string sealKeyFile;
  // Declared without AddPackCommand because seal works in one directory and has no DST; of its
  // PackOptions only `source` and `key` are filled.
  auto* sealCommand = app.add_subcommand("seal", "Write DIR/Manifest.json: each table's size, checksum and record count");
  sealCommand->add_option("DIR", seal.source, "Directory of enciphered tables")->required()->check(CLI::ExistingDirectory);
  auto* sealKey =
      sealCommand->add_option("--key", seal.key, "Pass phrase (default: TARROW_REFDATA_KEY, else the build default)");
  sealCommand->add_option("--key-file", sealKeyFile, "Read the pass phrase from the first line of this file")
      ->excludes(sealKey);
  sealCommand->footer(kEnvironment);
  PackOptions unpack;
  std::string unpackKeyFile;
  auto* unpackCommand =
      AddPackCommand(app, "unpack", "Decipher SRC/*.csv.enc into DST/*.csv", "Directory of enciphered tables",
                     "Directory for the plaintext tables (created when missing)", unpack, unpackKeyFile);

  std::string versionPlugin;
  // Asks for no reference directory, so the command can be given where none is set up.
  auto* versionCommand = app.add_subcommand("version", "Print the versions of the tool and the plug-in");
  AddPluginOption(*versionCommand, versionPlugin);
  versionCommand->footer(kEnvironment);

  std::string helpTopic;
  auto* helpCommand = app.add_subcommand("help", "Print this help, or a command's");
  helpCommand->add_option("COMMAND", helpTopic, "The command whose options to print");

  // CLI11 throws for --help and --version as well, with exit code 0, so the handler has to tell
  // these from errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version print and leave with 0, unless their text was
    // lost; every usage error leaves with 2, as common Unix tools do.
    if (e.get_exit_code() == 0) return app.exit(e) == 0 && FinishOutput("") ? kExitOk : kExitUsage;
    return UsageError(app, e, argc, argv);
  }

  // Only one command can have been parsed, so the order of these tests does not matter.
  if (helpCommand->parsed()) return RunHelp(app, helpTopic);
  if (groupCommand->parsed()) {
    // PrepareChecked looks at the plug-in options' own `quiet`, so the command's flag is copied
    // there.
    group.plugin.quiet = group.quiet;
    group.keep = SplitCommas(group.keep);
    // This also adds "-" when --csv is given, because INPUT is empty then; `inputs` alone
    // therefore does not show where the records come from.
    if (group.inputs.empty()) group.inputs.push_back("-");
    const bool refdata = !group.releases.empty() || TakeRefdata(group.plugin, "group", "--refdata");
    // A step that failed has already printed why, so only the status is left to return.
    return refdata && TakeJobs(group) ? RunGroup(group) : kExitUsage;
  }
  if (compareCommand->parsed()) {
    // A throwaway GroupOptions lets compare share the range check; without --jobs it passes on the
    // default of that struct.
    GroupOptions jobs;
    jobs.jobsText = compareJobs;
    if (!TakeJobs(jobs, "compare")) return kExitUsage;
    compare.jobs = jobs.jobs;
    compare.plugin.quiet = compare.quiet;
    compare.keep = SplitCommas(compare.keep);
    if (compare.inputs.empty()) compare.inputs.push_back("-");
    return RunCompare(compare);
  }
  if (explainCommand->parsed()) {
    return TakeRefdata(explain.plugin, "explain", "--refdata") ? RunExplain(explain) : kExitUsage;
  }
  if (serveCommand->parsed()) return TakeRefdata(serve.plugin, "serve", "--refdata") ? RunServe(serve) : kExitUsage;
  if (schemaCommand->parsed()) return TakeRefdata(schema, "schema", "--refdata") ? RunSchema(schema) : kExitUsage;
  if (checkCommand->parsed()) return TakeRefdata(check.plugin, "check", "DIR") ? RunCheck(check) : kExitUsage;
  if (packCommand->parsed()) return TakeKeyFile(pack, packKeyFile, "pack") ? RunPack(pack, /*pack=*/true) : kExitUsage;
  if (unpackCommand->parsed())
    return TakeKeyFile(unpack, unpackKeyFile, "unpack") ? RunPack(unpack, /*pack=*/false) : kExitUsage;
  if (sealCommand->parsed()) return TakeKeyFile(seal, sealKeyFile, "seal") ? RunSeal(seal) : kExitUsage;
  if (versionCommand->parsed()) return RunVersion(versionPlugin);
  // Reached only if a command is declared above without a branch here, since parsing demands one
  // command.
  return kExitUsage;
}
