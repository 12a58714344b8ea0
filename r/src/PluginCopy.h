// One private copy of the plug-in, loaded with dlopen and driven through its
// C exports only. The plug-in holds one prepared reference set per loaded
// library, so each grouper copies the file into a private temporary folder
// and loads that copy: two groupers in one R session never share, or
// silently replace, each other's tables. The copied file is removed as soon
// as it is loaded; the library is unloaded when the object is destroyed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tarrow/Exports.h"

namespace tarrow::r {

class PluginCopy {
 public:
  // The copy of the library at `path`, or null with `error` naming the file
  // when it cannot be copied or loaded or lacks an export a grouper calls.
  static std::unique_ptr<PluginCopy> Load(const std::string& path, std::string& error);
  ~PluginCopy();
  PluginCopy(const PluginCopy&) = delete;
  PluginCopy& operator=(const PluginCopy&) = delete;

  // Prepares with `directory` (a trailing '/' added when missing): with
  // CS_PrepareWithKey when `key` is given, else with CS_Prepare, which reads
  // TARROW_REFDATA_KEY or takes the build's default. False when preparation
  // fails or the plug-in cannot take a key.
  bool Prepare(const std::string& directory, const std::string* key);

  // The answer of CS_Process (CS_Explain) to a NUL-terminated request, "{}"
  // when the plug-in gives none; valid until the next call.
  std::string_view Process(const char* request);
  std::string_view Explain(const char* request);
  bool CanExplain() const { return explain_ != nullptr; }
  bool CanPrepareWithKey() const { return prepareWithKey_ != nullptr; }

  std::string Schema();
  std::string Report();  // empty when the plug-in has no report export

 private:
  PluginCopy() = default;
  std::string_view Answer(decltype(&CS_Process) answer, const char* request);

  void* handle_ = nullptr;
  decltype(&CS_Prepare) prepare_ = nullptr;
  decltype(&CS_PrepareWithKey) prepareWithKey_ = nullptr;
  decltype(&CS_Process) process_ = nullptr;
  decltype(&CS_Explain) explain_ = nullptr;
  decltype(&CS_GetSchema) schema_ = nullptr;
  decltype(&CS_GetPrepareReport) report_ = nullptr;
  std::string buffer_;
};

}  // namespace tarrow::r
