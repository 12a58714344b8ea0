// The tarrow command-line host: one subcommand per job an analyst or a
// reference-data maintainer runs. Options and help come from CLI11; each
// command's work lives in its own file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "Commands.h"

int main(int argc, char** argv) {
  CLI::App app{"tarrow - group casemix records with the tarrow plug-in"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tarrow ") + tarrow::tool::ToolVersion());

  tarrow::tool::PackOptions pack;
  auto* packCommand = app.add_subcommand("pack", "Encipher SRC/*.csv into DST/*.csv.enc");
  packCommand->add_option("SRC", pack.source, "Directory of plaintext tables")->required();
  packCommand->add_option("DST", pack.destination, "Directory for the enciphered tables (created when missing)")
      ->required();
  packCommand->add_option("--key", pack.key, "Pass phrase (default: TARROW_REFDATA_KEY, else the build default)");

  tarrow::tool::PackOptions unpack;
  auto* unpackCommand = app.add_subcommand("unpack", "Decipher SRC/*.csv.enc into DST/*.csv");
  unpackCommand->add_option("SRC", unpack.source, "Directory of enciphered tables")->required();
  unpackCommand->add_option("DST", unpack.destination, "Directory for the plaintext tables (created when missing)")
      ->required();
  unpackCommand->add_option("--key", unpack.key, "Pass phrase (default: TARROW_REFDATA_KEY, else the build default)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 returns 0 for --help/--version and its own codes otherwise; every
    // usage error leaves with 2, as common Unix tools do.
    int code = app.exit(e);
    return code == 0 ? 0 : tarrow::tool::kExitUsage;
  }

  if (packCommand->parsed()) return tarrow::tool::RunPack(pack, /*pack=*/true);
  if (unpackCommand->parsed()) return tarrow::tool::RunPack(unpack, /*pack=*/false);
  return tarrow::tool::kExitUsage;
}
