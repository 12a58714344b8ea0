// Loads the built plug-in the way a host does (dlopen and dlsym by name) and
// calls its C exports. Every end-to-end test goes through this.
#pragma once

#include <cstdint>
#include <string>

#include <tarrow/Exports.h>

namespace tarrow::testing {

class PluginHost {
 public:
  // The process-wide handle of the plug-in built with the tests.
  static PluginHost& Get();

  // Resolves an export by name; null when the library lacks it.
  void* Symbol(const char* name) const;

  bool Prepare(const std::string& directory) const;
  // Groups a request with a large buffer and returns the response text.
  std::string Process(const std::string& request) const;
  // The same request through CS_Explain: the answer with every record's trace.
  std::string Explain(const std::string& request) const;
  // Calls CS_Process with the given buffer as it stands.
  int32_t ProcessInto(const char* request, char* buffer, uint64_t capacity) const;
  std::string Schema() const;
  int32_t SchemaInto(char* buffer, uint64_t capacity) const;
  std::string PrepareReport() const;

  decltype(&CS_Process) process = nullptr;
  decltype(&CS_Explain) explain = nullptr;
  decltype(&CS_Prepare) prepare = nullptr;
  decltype(&CS_GetSchema) getSchema = nullptr;
  decltype(&CS_GetPrepareReport) getPrepareReport = nullptr;

 private:
  PluginHost();
  void* handle_ = nullptr;
};

// The sample reference set packed by the build, with its trailing separator.
std::string SampleRefdata();

}  // namespace tarrow::testing
