// pack / unpack / seal: the reference-data maintainer's side of the
// enciphered format and of the manifest that seals a set.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/Version.h"
#include "cli/Commands.h"
#include "cli/CommandOptions.h"
#include "plugin/ManifestFile.h"
#include "plugin/Processor.h"
#include "record/FieldTypeCatalogue.h"
#include "refdata/Manifest.h"
#include "refdata/PrepareReport.h"
#include "refdata/RefdataPacker.h"
#include "refdata/ReferenceData.h"

namespace tarrow::tool {
namespace {

namespace fs = std::filesystem;

// The key is taken from the option, else the same setting the plug-in uses;
// it is never echoed, not even in an error.
std::string Key(const PackOptions& options) { return options.key.empty() ? RefdataKey() : options.key; }

// Hands back kExitUsage so that a caller can print the error and leave with one return statement.
int Refuse(const char* command, const std::string& error) {
  std::fprintf(stderr, "tarrow %s: %s\n", command, error.c_str());
  return kExitUsage;
}

}  // namespace

const char* ToolVersion() { return TARROW_VERSION_TEXT; }

// Both directions share this path and differ in two ways: which directory function runs, and that
// packing also writes a manifest. Every failure ends in Refuse, so the caller sees kExitUsage
// whichever step failed.
int RunPack(const PackOptions& options, bool pack) {
  const char* command = pack ? "pack" : "unpack";
  const std::string key = Key(options);
  Status status = pack ? PackDirectory(options.source, options.destination, key)
                       : UnpackDirectory(options.source, options.destination, key);
  // A status can fail without a message; the source directory is then printed, so the error line
  // still says what was being worked on.
  if (!status.ok()) return Refuse(command, status.message().empty() ? options.source : status.message());
  // The manifest describes the enciphered tables, so it can be written only once they are in the
  // destination, and with the same key. If this step fails, the tables already packed stay there;
  // nothing here removes them.
  if (pack) status = WriteManifestFile(options.destination, key);
  if (!status.ok()) return Refuse(command, status.message());
  return kExitOk;
}

int RunSeal(const PackOptions& options) {
  // A seal made with the wrong key would count the records of deciphered
  // junk: the set must load with this key before it is sealed.
  const std::string key = Key(options);
  // The loaded tables are dropped on return; loading them is purely the test of the key.
  ReferenceData data;
  PrepareReport report;
  // Joining with an empty path adds the trailing separator: "refdata" becomes "refdata/", while
  // "refdata/" stays as it is.
  if (!LoadReferenceData(data, (fs::path(options.source) / "").string(), key, FieldType, &report)) {
    std::string error = "the tables do not load with this key";
    // The first file that carries a failure replaces the general message; the general one stands
    // when the report names none.
    for (const PrepareReport::File& file : report.files) {
      if (!file.failure.empty()) {
        error = file.name + ": " + file.failure;
        break;
      }
    }
    return Refuse("seal", error);
  }
  if (Status sealed = WriteManifestFile(options.source, key); !sealed.ok()) return Refuse("seal", sealed.message());
  return kExitOk;
}

Command AddPackCommand(CLI::App& app, bool pack) {
  // CLI11 writes into these fields later, during parsing, so they must outlive this function. The
  // returned callback shares ownership of them.
  auto options = std::make_shared<PackOptions>();
  const char* name = pack ? "pack" : "unpack";
  auto* command = app.add_subcommand(name, pack ? "Encipher SRC/*.csv into DST/*.csv.enc"
                                                : "Decipher SRC/*.csv.enc into DST/*.csv");
  command->add_option("SRC", options->source, pack ? "Directory of plaintext tables" : "Directory of enciphered tables")
      ->required()
      ->check(CLI::ExistingDirectory);
  command->add_option("DST", options->destination,
                      pack ? "Directory for the enciphered tables (created when missing)"
                           : "Directory for the plaintext tables (created when missing)")
      ->required();
  AddKeyOptions(*command, options->key, options->keyFile);
  command->footer(kEnvironment);
  // TakeKeyFile has to come first, because RunPack looks at options.key and never at the key file.
  return {command, [options, pack, name] {
            return TakeKeyFile(options->keyFile, options->key, name) ? RunPack(*options, pack) : kExitUsage;
          }};
}

Command AddSealCommand(CLI::App& app) {
  auto seal = std::make_shared<PackOptions>();
  auto* sealCommand = app.add_subcommand("seal", "Write DIR/Manifest.json: each table's size, checksum and record count");
  sealCommand->add_option("DIR", seal->source, "Directory of enciphered tables")->required()->check(CLI::ExistingDirectory);
  AddKeyOptions(*sealCommand, seal->key, seal->keyFile);
  sealCommand->footer(kEnvironment);
  return {sealCommand,
          [seal] { return TakeKeyFile(seal->keyFile, seal->key, "seal") ? RunSeal(*seal) : kExitUsage; }};
}

}  // namespace tarrow::tool
