// The tarrow command-line host: one subcommand per job an analyst or a
// reference-data maintainer runs. Options and help come from CLI11; each
// command's work lives in its own file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Commands.h"

namespace {

using namespace tarrow::tool;

constexpr const char* kExitStatuses =
    "Exit status: 0 when every record grouped, 1 when some records failed to group\n"
    "(0 with --allow-failures), 2 for a usage error, an unreadable input or output,\n"
    "or a failed preparation.";

CLI::App* AddPackCommand(CLI::App& app, const char* name, const char* description, const char* from,
                         const char* to, PackOptions& options) {
  auto* command = app.add_subcommand(name, description);
  command->add_option("SRC", options.source, from)->required()->check(CLI::ExistingDirectory);
  command->add_option("DST", options.destination, to)->required();
  command->add_option("--key", options.key, "Pass phrase (default: TARROW_REFDATA_KEY, else the build default)");
  return command;
}

void AddPluginOption(CLI::App& command, std::string& plugin) {
  command.add_option("--plugin", plugin,
                     "The plug-in library (default: TARROW_PLUGIN, else libtarrow.so next to tarrow or in ../lib)");
}

// The reference directory (an option or a positional, by `name`) and the plug-in.
void AddPluginOptions(CLI::App& command, const char* name, PluginOptions& options) {
  command.add_option(name, options.refdata, "Reference directory of enciphered tables (default: TARROW_REFDATA)")
      ->check(CLI::ExistingDirectory);
  AddPluginOption(command, options.plugin);
}

// The reference directory falls back to TARROW_REFDATA. It is read here, not
// through CLI11's envname, which would also check the variable for the
// commands that were not run.
bool TakeRefdata(PluginOptions& options, const char* command, const char* name) {
  if (options.refdata.empty()) {
    const char* fallback = std::getenv("TARROW_REFDATA");
    if (fallback == nullptr || *fallback == '\0') {
      std::fprintf(stderr, "tarrow %s: %s is required (or set TARROW_REFDATA)\n", command, name);
      return false;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(fallback, error)) {
      std::fprintf(stderr, "tarrow %s: TARROW_REFDATA: Directory does not exist: %s\n", command, fallback);
      return false;
    }
    options.refdata = fallback;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tarrow - group casemix records into HRGs with the tarrow plug-in"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tarrow ") + ToolVersion());
  app.footer("Run 'tarrow COMMAND --help' for the options of a command.");

  GroupOptions group;
  auto* groupCommand = app.add_subcommand("group", "Group JSON Lines requests, or a CSV extract, through the plug-in");
  AddPluginOptions(*groupCommand, "--refdata", group.plugin);
  auto* input = groupCommand->add_option("INPUT", group.input, "JSON Lines requests, one per line (default: -, standard input)");
  groupCommand->add_option("-o,--output", group.output, "Output file (default: standard output)");
  auto* csv = groupCommand->add_option("--csv", group.csv, "Group this CSV extract instead (- for standard input)");
  auto* mode = groupCommand->add_option("--mode", group.mode, "Mode of every CSV row: APC, NAC, EM, ACC, NCC, PCC or NRD");
  auto* spellKey = groupCommand->add_option("--spell-key", group.spellKey,
                                            "CSV column whose consecutive equal values form one request");
  csv->needs(mode);
  mode->needs(csv);
  spellKey->needs(csv);
  input->excludes(csv);
  groupCommand->add_option("-j,--jobs", group.jobs, "Worker processes (default: one per core)")
      ->check(CLI::Range(1, 4096));
  groupCommand->add_flag("-q,--quiet", group.quiet, "No progress and no summary on standard error");
  groupCommand->add_flag("--allow-failures", group.allowFailures, "Exit 0 even when some records failed to group");
  groupCommand->footer(kExitStatuses);

  ExplainOptions explain;
  auto* explainCommand = app.add_subcommand("explain", "Group JSON Lines requests and print why each record got its HRG");
  AddPluginOptions(*explainCommand, "--refdata", explain.plugin);
  explainCommand->add_option("INPUT", explain.input, "JSON Lines requests, one per line (default: -, standard input)");
  explainCommand->add_flag("--json", explain.json, "Print the plug-in's answers with their traces, one per line");
  explainCommand->footer(kExitStatuses);

  ServeOptions serve;
  auto* serveCommand = app.add_subcommand("serve", "Serve grouping over HTTP, with a single-case page at /");
  AddPluginOptions(*serveCommand, "--refdata", serve.plugin);
  AddServeOptions(*serveCommand, serve);

  PluginOptions schema;
  auto* schemaCommand = app.add_subcommand("schema", "Print the plug-in's schema: modes and their fields");
  AddPluginOptions(*schemaCommand, "--refdata", schema);

  PluginOptions check;
  auto* checkCommand = app.add_subcommand("check", "Prepare with a reference directory and print the preparation report");
  AddPluginOptions(*checkCommand, "DIR", check);
  checkCommand->footer("Exit status: 0 when preparation succeeds, 2 when it fails.");

  PackOptions pack;
  auto* packCommand = AddPackCommand(app, "pack", "Encipher SRC/*.csv into DST/*.csv.enc", "Directory of plaintext tables",
                                     "Directory for the enciphered tables (created when missing)", pack);
  PackOptions unpack;
  auto* unpackCommand =
      AddPackCommand(app, "unpack", "Decipher SRC/*.csv.enc into DST/*.csv", "Directory of enciphered tables",
                     "Directory for the plaintext tables (created when missing)", unpack);

  std::string versionPlugin;
  auto* versionCommand = app.add_subcommand("version", "Print the versions of the tool and the plug-in");
  AddPluginOption(*versionCommand, versionPlugin);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 returns 0 for --help and --version; every usage error leaves
    // with 2, as common Unix tools do.
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }

  if (groupCommand->parsed()) return TakeRefdata(group.plugin, "group", "--refdata") ? RunGroup(group) : kExitUsage;
  if (explainCommand->parsed()) {
    return TakeRefdata(explain.plugin, "explain", "--refdata") ? RunExplain(explain) : kExitUsage;
  }
  if (serveCommand->parsed()) return TakeRefdata(serve.plugin, "serve", "--refdata") ? RunServe(serve) : kExitUsage;
  if (schemaCommand->parsed()) return TakeRefdata(schema, "schema", "--refdata") ? RunSchema(schema) : kExitUsage;
  if (checkCommand->parsed()) return TakeRefdata(check, "check", "DIR") ? RunCheck(check) : kExitUsage;
  if (packCommand->parsed()) return RunPack(pack, /*pack=*/true);
  if (unpackCommand->parsed()) return RunPack(unpack, /*pack=*/false);
  if (versionCommand->parsed()) return RunVersion(versionPlugin);
  return kExitUsage;
}
