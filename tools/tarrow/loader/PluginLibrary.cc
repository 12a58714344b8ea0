/*
 * Opens the plug-in with dlopen, keeps its exports as function pointers and turns calls to them
 * into C++ strings and views. Load must succeed before a request, a preparation, the schema or the
 * identity is asked for, since those calls use their pointers untested. Requests go through Answer
 * and CallProcessExport into one buffer per thread; the schema and the report go through
 * WriteWith.
 */
#include "loader/PluginLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "util/WholeText.h"

// The library folder of an installed tree as seen from the tool's folder; the
// build sets it from the install layout.
#ifndef TARROW_TOOL_PLUGIN_DIR
#define TARROW_TOOL_PLUGIN_DIR "../lib"
#endif

namespace tarrow::tool {

namespace {

// The plug-in's answer to a request it cannot use.
constexpr std::string_view kUnusable = "{}";

// Appends the name of a missing symbol to `error`, so that one message can list several, as in
// "CS_Process, CS_Prepare".
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (fn == nullptr) error += std::string(error.empty() ? "" : ", ") + name;
  return fn != nullptr;
}

}  // namespace

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string PluginLibrary::DefaultPath() {
  const char* chosen = std::getenv("TARROW_PLUGIN");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  std::vector<char> path(PATH_MAX + 1);
  // readlink adds no NUL, so `length` bounds the string. For /opt/bin/tarrow the directory is
  // /opt/bin; when the link cannot be read, it is ".".
  ssize_t length = readlink("/proc/self/exe", path.data(), PATH_MAX);
  std::string self = length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
  size_t slash = self.rfind('/');
  std::string directory = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  const std::string beside = directory + "/libtarrow.so";
  const std::string installed = directory + "/" TARROW_TOOL_PLUGIN_DIR "/libtarrow.so";
  if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
  return beside;
}

bool PluginLibrary::Load(const std::string& path, std::string& error) {
  // RTLD_NOW makes an unresolvable symbol fail here rather than in the middle of a run; RTLD_LOCAL
  // keeps the symbols of several loaded copies apart. A path without a slash is looked up by the
  // loader's search rules, not in the current folder.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error = "cannot load the plug-in " + path + ": " + (reason != nullptr ? reason : "unknown error");
    return false;
  }
  std::string missing;
  bool ok = Resolve(handle_, "CS_Process", process_, missing);
  // Resolve stands before `&& ok` so that it runs even after a miss; otherwise the message would
  // name only the first missing export.
  ok = Resolve(handle_, "CS_GetSchema", getSchema_, missing) && ok;
  ok = Resolve(handle_, "CS_Prepare", prepare_, missing) && ok;
  ok = Resolve(handle_, "CS_PluginName", name_, missing) && ok;
  ok = Resolve(handle_, "CS_Description", description_, missing) && ok;
  ok = Resolve(handle_, "CS_VersionMjr", versionMajor_, missing) && ok;
  ok = Resolve(handle_, "CS_VersionMnr", versionMinor_, missing) && ok;
  // The report export is an addition of this plug-in; another build may lack it.
  getPrepareReport_ = reinterpret_cast<WriteFn>(dlsym(handle_, "CS_GetPrepareReport"));
  // These two may be null as well without making Load fail; CanExplain and CanPrepareWithKey tell
  // callers.
  explain_ = reinterpret_cast<ProcessFn>(dlsym(handle_, "CS_Explain"));
  prepareWithKey_ = reinterpret_cast<PrepareWithKeyFn>(dlsym(handle_, "CS_PrepareWithKey"));
  if (!ok) error = "the plug-in " + path + " lacks the exports " + missing;
  return ok;
}

bool PluginLibrary::Prepare(const std::string& directory) {
  const std::string path = WithTrailingSeparator(directory);
  if (key_.empty()) return prepare_(path.c_str());
  // A key that the plug-in cannot take makes this fail, because falling back to CS_Prepare would
  // silently ignore the key.
  return prepareWithKey_ != nullptr && prepareWithKey_(path.c_str(), key_.c_str());
}

std::string_view PluginLibrary::Process(const char* request) { return Answer(process_, request, false); }

std::string_view PluginLibrary::Explain(const char* request) { return Answer(explain_, request, true); }

std::string_view PluginLibrary::Answer(ProcessFn answer, const char* request, bool explained) {
  // One buffer per thread for all objects and both calls: an Explain, or a Process on another
  // PluginLibrary, overwrites the answer that an earlier view points to.
  thread_local std::string buffer;
  return CallProcessExport(answer, request, buffer, AnswerCapacity(std::strlen(request), explained));
}

size_t AnswerCapacity(size_t requestBytes, bool explained) {
  const size_t floor = explained ? 64 * 1024 : 16 * 1024;
  const size_t perByte = explained ? 32 : 4;
  // A request of 1000 bytes gives 16384 + 4000 = 20384, or 65536 + 32000 = 97536 when explained.
  // The request counts for at most 64 MiB, which bounds the first allocation for a plain answer to
  // 256 MiB plus the floor.
  return floor + std::min<size_t>(requestBytes, size_t{1} << 26) * perByte;
}

void* PluginLibrary::Export(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

std::string_view CallProcessExport(ProcessExport process, const char* request, std::string& buffer,
                                   size_t firstCapacity) {
  if (buffer.size() < firstCapacity) buffer.resize(firstCapacity);
  const int64_t length =
      WriteWhole(buffer, [&](char* data, uint64_t capacity) { return process(0, request, data, capacity); });
  // Only a buffer below the minimum capacity yields 0, which cannot happen
  // here; answer as the plug-in does for an unusable request all the same.
  if (length < 0) return kUnusable;
  return std::string_view(buffer.data(), static_cast<size_t>(length));
}

std::string PluginLibrary::WriteWith(WriteFn write) {
  return WholeText(write, 64 * 1024);
}

std::string PluginLibrary::Schema() { return WriteWith(getSchema_); }

std::string PluginLibrary::PrepareReport() {
  return getPrepareReport_ != nullptr ? WriteWith(getPrepareReport_) : std::string();
}

std::string PluginLibrary::Name() const { return name_(); }
std::string PluginLibrary::Description() const { return description_(); }
int32_t PluginLibrary::VersionMajor() const { return versionMajor_(); }
int32_t PluginLibrary::VersionMinor() const { return versionMinor_(); }

std::string WithTrailingSeparator(const std::string& directory) {
  // An empty directory stays empty: a bare '/' would point the plug-in at the root of the file
  // system.
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + '/';
}

}  // namespace tarrow::tool
