// The plug-in as the tool sees it: a shared library opened with dlopen and
// driven only through its C exports, exactly as any other host drives it.
// One object per process, shared by the tool's worker threads; each thread
// keeps its own response buffer and grows it, so that a long run allocates
// only when a response is larger than any before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tarrow::tool {

// The shape of CS_Process and of CS_Explain.
using ProcessExport = int32_t (*)(int32_t, const char*, char*, uint64_t);

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The library the tool loads when no --plugin is given: TARROW_PLUGIN when
  // set, else libtarrow.so beside the executable (the build tree), else in the
  // library folder of an installed tree (../lib seen from bin/). When neither
  // file exists, the one beside the executable, so that the error names it.
  static std::string DefaultPath();

  // False with a message naming the library when it cannot be loaded or
  // lacks one of the exports the tool calls.
  bool Load(const std::string& path, std::string& error);

  // The pass phrase that Prepare hands to CS_PrepareWithKey; without one,
  // CS_Prepare reads TARROW_REFDATA_KEY or takes the build's default.
  void SetKey(std::string key) { key_ = std::move(key); }
  bool HasKey() const { return !key_.empty(); }
  const std::string& Key() const { return key_; }
  bool CanPrepareWithKey() const { return prepareWithKey_ != nullptr; }

  // Prepares with `directory`, a trailing '/' added when missing, and the
  // key when one is set (false when the plug-in cannot take a key).
  bool Prepare(const std::string& directory);

  // Groups one NUL-terminated request. The view stays valid until the
  // thread's next call; it may be parsed in place.
  std::string_view Process(const char* request);
  // The same with every record's trace (CS_Explain); only when CanExplain().
  std::string_view Explain(const char* request);
  bool CanExplain() const { return explain_ != nullptr; }

  // Any export by name, null when the library lacks it; for hosts that call
  // the exports from several threads, each with its own buffer.
  void* Export(const char* name) const;

  std::string Schema();
  std::string PrepareReport();  // empty when the plug-in has no report export

  // Identity exports, for `tarrow version`.
  std::string Name() const;
  std::string Description() const;
  int32_t VersionMajor() const;
  int32_t VersionMinor() const;

 private:
  using ProcessFn = ProcessExport;
  using WriteFn = int32_t (*)(char*, uint64_t);
  using PrepareFn = bool (*)(const char*);
  using PrepareWithKeyFn = bool (*)(const char*, const char*);
  using TextFn = const char* (*)();
  using IntFn = int32_t (*)();

  std::string WriteWith(WriteFn write);
  std::string_view Answer(ProcessFn answer, const char* request, bool explained);

  void* handle_ = nullptr;
  ProcessFn process_ = nullptr;
  ProcessFn explain_ = nullptr;
  WriteFn getSchema_ = nullptr;
  WriteFn getPrepareReport_ = nullptr;
  PrepareFn prepare_ = nullptr;
  PrepareWithKeyFn prepareWithKey_ = nullptr;
  std::string key_;
  TextFn name_ = nullptr;
  TextFn description_ = nullptr;
  IntFn versionMajor_ = nullptr;
  IntFn versionMinor_ = nullptr;
};

// Groups one NUL-terminated request into `buffer` through a CS_Process-shaped
// export, growing the buffer until the answer fits; the first try has at
// least `firstCapacity` bytes. The view points into `buffer`; "{}" when the
// export gives no answer.
std::string_view CallProcessExport(ProcessExport process, const char* request, std::string& buffer,
                                   size_t firstCapacity = 16 * 1024);

// A first capacity for the answer to a request of `requestBytes`, large
// enough that almost every answer is made in one call (a call with too small
// a buffer does the whole work only to report the size): answers run to a few
// times their request, explained ones to a few dozen.
size_t AnswerCapacity(size_t requestBytes, bool explained);

// `directory` with a trailing '/' (the plug-in appends file names directly).
std::string WithTrailingSeparator(const std::string& directory);

}  // namespace tarrow::tool
