#include "plugin/ManifestFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "plugin/ManifestCodec.h"
#include "refdata/Manifest.h"

namespace tarrow {

namespace fs = std::filesystem;

bool WriteManifestFile(const std::string& directory, const std::string& key, std::string& error) {
  Manifest manifest;
  if (!SealTables(directory, key, manifest, error)) return false;
  const fs::path target = fs::path(directory) / kManifestFileName;
  const fs::path temporary = fs::path(directory) / (std::string(kManifestFileName) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ManifestJson(manifest);
    out.close();
    if (!out) {
      error = "cannot write " + temporary.string();
      return false;
    }
  }
  std::error_code code;
  fs::rename(temporary, target, code);
  if (code) {
    error = "cannot write " + target.string() + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace tarrow
