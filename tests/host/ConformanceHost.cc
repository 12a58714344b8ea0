// A minimal host of the plug-in, built for Linux and for Windows from this
// one source. It loads the library by path, resolves every export by name,
// prepares it, and writes every answer (identity, schema, responses at
// several buffer capacities) to an output file. Two builds that answer alike
// produce byte-identical files.
//
// usage: conformance_host LIBRARY REFDATA_DIR OUTPUT REQUESTS.jsonl...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if defined(_WIN32)
extern "C" {
// Declared by hand, so no Windows header is needed; __stdcall has to match the system's own
// calling convention, which matters on 32-bit x86.
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
}
static void* OpenLibrary(const char* path) { return LoadLibraryA(path); }
static void* FindSymbol(void* library, const char* name) { return GetProcAddress(library, name); }
#else
#include <dlfcn.h>
// RTLD_NOW binds every undefined function at load, so an unmet dependency gives a null handle here
// and not a failure in the middle of a later call. RTLD_LOCAL keeps the library's symbols out of
// the global scope.
static void* OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }
#endif

#include <tarrow/IProcessor.h>
#include "util/WholeText.h"

namespace {

// Info returns this record by value, so field order and widths have to agree with the library's
// own type. The two 4-byte integers put the first pointer at offset 8 whether pointers take 4 or 8
// bytes.
struct PluginInfoRecord {
  int32_t versionMajor;
  int32_t versionMinor;
  const char* name;
  const char* kind;
  const char* protocolFormat;
  const char* description;
};

using IntFn = int32_t (*)();
using TextFn = const char* (*)();
using InfoFn = PluginInfoRecord (*)();
using PluginFn = IProcessor* (*)();
using PrepareFn = bool (*)(const char*);
using WriteFn = int32_t (*)(char*, uint64_t);
using ProcessFn = int32_t (*)(int32_t, const char*, char*, uint64_t);

struct Exports {
  IntFn getVersion, versionMajor, versionMinor;
  TextFn pluginName, protocolFormat, description;
  InfoFn info;
  PluginFn getPlugin;
  PrepareFn prepare;
  WriteFn getSchema, getPrepareReport;
  ProcessFn process;
};

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& fn) {
  // The cast cannot be checked: Fn has to carry the true signature of the export, because a lookup
  // by name says nothing about types.
  fn = reinterpret_cast<Fn>(FindSymbol(library, name));
  if (fn == nullptr) std::fprintf(stderr, "conformance_host: export %s is missing\n", name);
  return fn != nullptr;
}

void Line(std::string& out, const std::string& label, const std::string& value) {
  out += label;
  out += ' ';
  out += value;
  out += '\n';
}

// The response, then the answers at the edges of the buffer rules.
void Request(std::string& out, const Exports& e, const std::string& request) {
  // The lambda fixes the first argument at 0 and leaves buffer and capacity to WholeText. The full
  // text found here also sets the size of the last probe below.
  std::string full = tarrow::WholeText([&](char* b, uint64_t c) { return e.process(0, request.c_str(), b, c); });
  Line(out, "response", full);
  // The buffer is larger than both capacities tried on it and is filled with 'x', so the text read
  // back at 256 ends where the plug-in put a terminator.
  std::vector<char> small(300, 'x');
  // Just the return code is recorded at 255; the buffer's content is left out of the output.
  Line(out, "capacity255", std::to_string(e.process(0, request.c_str(), small.data(), 255)));
  int32_t at256 = e.process(0, request.c_str(), small.data(), 256);
  Line(out, "capacity256", std::to_string(at256) + " " + std::string(small.data()));
  // A capacity of full.size() is one byte short of the text plus its terminator: 300 characters
  // need 301 bytes. Shorter answers are skipped, since the probe would then fall below a capacity
  // of 256.
  if (full.size() >= 256) {
    std::vector<char> cut(full.size(), 'x');
    int32_t result = e.process(0, request.c_str(), cut.data(), cut.size());
    Line(out, "cutByOne", std::to_string(result) + " " + std::string(cut.data()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: conformance_host LIBRARY REFDATA_DIR OUTPUT REQUESTS.jsonl...\n");
    return 2;
  }
  void* library = OpenLibrary(argv[1]);
  if (library == nullptr) {
    std::fprintf(stderr, "conformance_host: cannot load %s\n", argv[1]);
    return 1;
  }
  Exports e{};
  // The operator is & and not &&, so every lookup runs even after one has failed, and a single run
  // names all missing exports. Their order does not matter, as each fills its own pointer.
  bool ok = Resolve(library, "GetVersion", e.getVersion) & Resolve(library, "CS_VersionMjr", e.versionMajor) &
            Resolve(library, "CS_VersionMnr", e.versionMinor) & Resolve(library, "CS_PluginName", e.pluginName) &
            Resolve(library, "CS_ProtocolFormat", e.protocolFormat) &
            Resolve(library, "CS_Description", e.description) & Resolve(library, "Info", e.info) &
            Resolve(library, "GetPlugin", e.getPlugin) & Resolve(library, "CS_Prepare", e.prepare) &
            Resolve(library, "CS_GetSchema", e.getSchema) &
            Resolve(library, "CS_GetPrepareReport", e.getPrepareReport) &
            Resolve(library, "CS_Process", e.process);
  if (!ok) return 1;

  std::string out;
  Line(out, "GetVersion", std::to_string(e.getVersion()));
  Line(out, "CS_VersionMjr", std::to_string(e.versionMajor()));
  Line(out, "CS_VersionMnr", std::to_string(e.versionMinor()));
  Line(out, "CS_PluginName", e.pluginName());
  Line(out, "CS_ProtocolFormat", e.protocolFormat());
  Line(out, "CS_Description", e.description());
  PluginInfoRecord info = e.info();
  Line(out, "Info", std::to_string(info.versionMajor) + " " + std::to_string(info.versionMinor) + " " + info.name +
                        " " + info.kind + " " + info.protocolFormat + " " + info.description);
  IProcessor* plugin = e.getPlugin();
  // Two calls have to give the same non-null pointer for "yes".
  Line(out, "GetPluginStable", plugin != nullptr && plugin == e.getPlugin() ? "yes" : "no");

  // Sent before CS_Prepare, so the output also records how an unprepared plug-in answers. Moving
  // it below the Prepare line would lose that case.
  const std::string before = R"({"Group":"APC","Spell":{"Episodes":[{"Id":"1"}]}})";
  Request(out, e, before);
  Line(out, "Prepare", e.prepare(argv[2]) ? "true" : "false");
  Line(out, "Schema", tarrow::WholeText([&](char* b, uint64_t c) { return e.getSchema(b, c); }));
  // With room for one byte, the start value 'x' shows whether the call wrote a terminator or left
  // the buffer alone.
  char one[1] = {'x'};
  Line(out, "SchemaOneByte", std::to_string(e.getSchema(one, 1)) + (one[0] == '\0' ? " terminated" : " untouched"));

  // The class interface answers exactly as the C export does.
  {
    std::vector<char> viaClass(1 << 16);
    int32_t result = plugin->Process(0, before.c_str(), viaClass.data(), viaClass.size());
    Line(out, "ViaIProcessor", std::to_string(result) + " " + std::string(viaClass.data()));
  }

  for (int i = 4; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "conformance_host: cannot read %s\n", argv[i]);
      return 1;
    }
    std::string request;
    while (std::getline(in, request)) {
      // The file is opened in binary mode, so a CR survives on both platforms and is removed here.
      // A CRLF file and an LF file thus give the same requests, and blank lines give none.
      if (!request.empty() && request.back() == '\r') request.pop_back();
      if (request.empty()) continue;
      Request(out, e, request);
    }
  }

  // Everything is gathered in memory and written at the end, so an earlier error return leaves the
  // output path untouched. Mode "wb" stops Windows from turning \n into CRLF, which would break
  // the byte comparison; fclose is checked because buffered data may fail to reach the disk only
  // then.
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "conformance_host: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
