/*
 * Makes a private copy of the library file in a new temporary folder, loads that copy and deletes
 * the folder again, then prepares the loaded library with the given reference set. The caller gets
 * a plug-in only when the copy, the load and the preparation all succeeded.
 */
#include "loader/PluginCopies.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "loader/PluginOptions.h"
#include "loader/PluginLibrary.h"
#include "loader/RefdataOptions.h"

namespace tarrow::tool {

std::unique_ptr<PluginLibrary> OpenPluginCopy(const PluginOptions& options, const std::string& refdata) {
  const std::string prefix = "tarrow " + options.command + ": ";
  const std::string path = options.plugin.empty() ? PluginLibrary::DefaultPath() : options.plugin;
  std::error_code failure;
  std::string folder = (std::filesystem::temp_directory_path(failure) / "tarrow-plugin-XXXXXX").string();
  // mkdtemp fills in the six X's within `folder` itself, which then names the new folder.
  if (failure || mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "%scannot make a folder for a copy of the plug-in\n", prefix.c_str());
    return nullptr;
  }
  const std::filesystem::path copy = std::filesystem::path(folder) / "libtarrow.so";
  auto plugin = std::make_unique<PluginLibrary>();
  std::string error;
  bool loaded = false;
  // The text of `failure` must be in `error` before the removal below, which overwrites the code.
  if (!std::filesystem::copy_file(path, copy, failure))
    error = "cannot copy the plug-in " + path + ": " + failure.message();
  else
    loaded = plugin->Load(copy.string(), error);
  // A loaded library stays mapped after its file is gone.
  std::filesystem::remove_all(folder, failure);
  if (!loaded) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), error.c_str());
    return nullptr;
  }
  PluginOptions prepared = options;
  prepared.refdata = refdata;
  // PrepareChecked has already printed why it failed, so nothing is added here.
  if (!PrepareChecked(*plugin, prepared)) return nullptr;
  return plugin;
}

}  // namespace tarrow::tool
