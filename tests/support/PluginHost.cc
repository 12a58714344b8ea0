/*
 * Loads the plug-in once per process, looks up its C exports by name and wraps them for tests. The
 * calls that return a string let WholeText supply the buffer and capacity, while the Into calls
 * pass the caller's own buffer and hand back the raw status. All tests in a process share the one
 * loaded library, so a Prepare made by one test acts on the same plug-in the next one uses.
 */
#include "support/PluginHost.h"

#include <dlfcn.h>

#include <stdexcept>

#include "util/WholeText.h"

namespace tarrow::testing {

PluginHost& PluginHost::Get() {
  // If the constructor throws, the static stays uninitialised and the next Get tries the load
  // again.
  static PluginHost host;
  return host;
}

PluginHost::PluginHost() {
  // RTLD_NOW makes unresolved functions fail here and not at a first call. The handle is never
  // closed, so the function pointers stay valid.
  handle_ = dlopen(TARROW_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
  process = reinterpret_cast<decltype(process)>(Symbol("CS_Process"));
  explain = reinterpret_cast<decltype(explain)>(Symbol("CS_Explain"));
  prepare = reinterpret_cast<decltype(prepare)>(Symbol("CS_Prepare"));
  getSchema = reinterpret_cast<decltype(getSchema)>(Symbol("CS_GetSchema"));
  getPrepareReport = reinterpret_cast<decltype(getPrepareReport)>(Symbol("CS_GetPrepareReport"));
}

void* PluginHost::Symbol(const char* name) const { return dlsym(handle_, name); }

bool PluginHost::Prepare(const std::string& directory) const { return prepare(directory.c_str()); }

int32_t PluginHost::ProcessInto(const char* request, char* buffer, uint64_t capacity) const {
  return process(0, request, buffer, capacity);
}

std::string PluginHost::Process(const std::string& request) const {
  return WholeText([&](char* b, uint64_t c) { return process(0, request.c_str(), b, c); });
}

std::string PluginHost::Explain(const std::string& request) const {
  return WholeText([&](char* b, uint64_t c) { return explain(0, request.c_str(), b, c); });
}

std::string PluginHost::Schema() const {
  return WholeText([&](char* b, uint64_t c) { return getSchema(b, c); });
}

int32_t PluginHost::SchemaInto(char* buffer, uint64_t capacity) const { return getSchema(buffer, capacity); }

std::string PluginHost::PrepareReport() const {
  return WholeText([&](char* b, uint64_t c) { return getPrepareReport(b, c); });
}

std::string SampleRefdata() { return TARROW_SAMPLE_REFDATA; }

}  // namespace tarrow::testing
