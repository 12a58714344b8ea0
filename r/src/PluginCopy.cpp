/*
 * Loads a plug-in library from a private copy of its file and calls its C functions through
 * pointers looked up by name. Load makes the copy, opens it, deletes the file and resolves the
 * functions; an object is handed out only when the required three are present. Process and Explain
 * share one buffer, so either call ends the view the other returned, while Schema and Report
 * return strings of their own.
 */
#include "PluginCopy.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "util/WholeText.h"

namespace tarrow::r {

namespace {

// The plug-in's answer to a request it cannot use.
constexpr std::string_view kUnusable = "{}";

// Collects names instead of stopping at the first gap, so one message can read "CS_Prepare,
// CS_GetSchema".
template <typename Fn>
void Resolve(void* handle, const char* name, Fn& fn, std::string& missing) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (fn == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
}

}  // namespace

// The caller must pass an empty error: the steps below take any text in it as a failure.
std::unique_ptr<PluginCopy> PluginCopy::Load(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  if (!fs::is_regular_file(path, failure)) {
    error = "no plug-in at " + path;
    return nullptr;
  }
  // mkdtemp replaces the six X characters in place, so folder then holds the real name.
  std::string folder = (fs::temp_directory_path(failure) / "tarrow-plugin-XXXXXX").string();
  if (failure || mkdtemp(folder.data()) == nullptr) {
    error = "cannot make a private folder for the plug-in " + path;
    return nullptr;
  }
  const fs::path copy = fs::path(folder) / fs::path(path).filename();
  std::unique_ptr<PluginCopy> plugin(new PluginCopy());
  // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call. RTLD_LOCAL
  // keeps this copy's symbols from being used to resolve those of libraries loaded later.
  if (fs::copy_file(path, copy, failure)) plugin->handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  else error = "cannot copy the plug-in " + path + ": " + failure.message();
  if (error.empty() && plugin->handle_ == nullptr) {
    const char* reason = dlerror();
    error = "cannot load the plug-in " + path + ": " + (reason != nullptr ? reason : "unknown error");
  }
  // A loaded library stays mapped after its file is gone.
  fs::remove_all(folder, failure);
  // Returning here or below destroys plugin, whose destructor unloads the library if it had been
  // opened.
  if (!error.empty()) return nullptr;
  std::string missing;
  void* handle = plugin->handle_;
  Resolve(handle, "CS_Prepare", plugin->prepare_, missing);
  Resolve(handle, "CS_Process", plugin->process_, missing);
  Resolve(handle, "CS_GetSchema", plugin->schema_, missing);
  if (!missing.empty()) {
    error = "the plug-in " + path + " lacks the exports " + missing;
    return nullptr;
  }
  // Additions of this plug-in that another build may lack.
  plugin->prepareWithKey_ = reinterpret_cast<decltype(&CS_PrepareWithKey)>(dlsym(handle, "CS_PrepareWithKey"));
  plugin->explain_ = reinterpret_cast<decltype(&CS_Explain)>(dlsym(handle, "CS_Explain"));
  plugin->report_ = reinterpret_cast<decltype(&CS_GetPrepareReport)>(dlsym(handle, "CS_GetPrepareReport"));
  return plugin;
}

PluginCopy::~PluginCopy() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool PluginCopy::Prepare(const std::string& directory, const std::string* key) {
  // "/ref" becomes "/ref/", while an empty directory stays empty and does not turn into the root
  // "/".
  const std::string path = directory.empty() || directory.back() == '/' ? directory : directory + '/';
  if (key == nullptr) return prepare_(path.c_str());
  return prepareWithKey_ != nullptr && prepareWithKey_(path.c_str(), key->c_str());
}

std::string_view PluginCopy::Process(const char* request) { return Answer(process_, request); }

std::string_view PluginCopy::Explain(const char* request) { return Answer(explain_, request); }

std::string_view PluginCopy::Answer(decltype(&CS_Process) answer, const char* request) {
  // Gives the first attempt at least 64 KiB of room; the buffer is kept between calls and not
  // allocated anew for each request.
  if (buffer_.size() < 64 * 1024) buffer_.resize(64 * 1024);
  const int64_t length =
      WriteWhole(buffer_, [&](char* data, uint64_t capacity) { return answer(0, request, data, capacity); });
  // A negative length yields the constant empty object, which callers can parse like any other
  // answer.
  if (length < 0) return kUnusable;
  return std::string_view(buffer_.data(), static_cast<size_t>(length));
}

std::string PluginCopy::Schema() { return WholeText(schema_, 64 * 1024); }

std::string PluginCopy::Report() { return report_ != nullptr ? WholeText(report_, 64 * 1024) : std::string(); }

}  // namespace tarrow::r
