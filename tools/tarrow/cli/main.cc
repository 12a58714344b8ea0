// The tarrow command-line host: one subcommand per job an analyst or a
// reference-data maintainer runs. Options and help come from CLI11; each
// command's work lives in its own file.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/CommandOptions.h"

namespace {

using namespace tarrow::tool;

std::string CommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    names += (names.empty() ? "" : ", ") + command->get_name();
  return names;
}

// CLI11's message with the tool's prefix: "tarrow: " before any command,
// "tarrow COMMAND: " inside one, and an unknown command named as such.
int UsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const CLI::App* command = nullptr;
  for (const CLI::App* candidate : app.get_subcommands([](const CLI::App*) { return true; }))
    if (candidate->parsed()) command = candidate;
  if (command == nullptr) {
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
  return FinishOutput("help") ? kExitOk : kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`tarrow group ... | head -1`) makes a write
  // fail with EPIPE, which every command reports with exit 2, rather than
  // ending the tool silently with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  CLI::App app{"tarrow - group casemix records into HRGs with the tarrow plug-in"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tarrow ") + ToolVersion());
  app.footer(Footer("Run 'tarrow COMMAND --help' (or 'tarrow help COMMAND') for the options of a command."));

  const std::vector<Command> commands = {
      AddGroupCommand(app),       AddExplainCommand(app), AddCompareCommand(app),
      AddServeCommand(app),       AddSchemaCommand(app),  AddCheckCommand(app),
      AddPackCommand(app, true),  AddSealCommand(app),    AddPackCommand(app, false),
      AddVersionCommand(app),
  };
  std::string helpTopic;
  auto* helpCommand = app.add_subcommand("help", "Print this help, or a command's");
  helpCommand->add_option("COMMAND", helpTopic, "The command whose options to print");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version print and leave with 0, unless their text was
    // lost; every usage error leaves with 2, as common Unix tools do.
    if (e.get_exit_code() == 0) return app.exit(e) == 0 && FinishOutput("") ? kExitOk : kExitUsage;
    return UsageError(app, e, argc, argv);
  }

  if (helpCommand->parsed()) return RunHelp(app, helpTopic);
  for (const Command& command : commands)
    if (command.app->parsed()) return command.run();
  return kExitUsage;
}
