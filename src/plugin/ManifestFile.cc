/*
 * Seals the tables first, then writes the manifest to a temporary file and renames that over the
 * target, returning at the first step that fails.
 */
#include "plugin/ManifestFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "plugin/ManifestCodec.h"
#include "refdata/Manifest.h"

namespace tarrow {

namespace fs = std::filesystem;

Status WriteManifestFile(const std::string& directory, const std::string& key) {
  Manifest manifest;
  if (Status sealed = SealTables(directory, key, manifest); !sealed.ok()) return sealed;
  const fs::path target = fs::path(directory) / kManifestFileName;
  const fs::path temporary = fs::path(directory) / (std::string(kManifestFileName) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ManifestJson(manifest);
    // Closed before the test, because buffered text may be written out only now and a failed flush
    // sets the stream's state.
    out.close();
    if (!out) return Status::IoError("cannot write " + temporary.string());
  }
  std::error_code code;
  fs::rename(temporary, target, code);
  if (code) return Status::IoError("cannot write " + target.string() + ": " + code.message());
  return Status::Ok();
}

}  // namespace tarrow
