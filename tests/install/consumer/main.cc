// A host built only against the installed headers and library: it prepares
// the plug-in with a reference directory and groups one request through
// IProcessor, then prints the plug-in's name, version and the answer.
#include <tarrow/Exports.h>
#include <tarrow/IProcessor.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer REFDATA_DIR/ REQUEST\n");
    return 2;
  }
  if (!CS_Prepare(argv[1])) {
    std::fprintf(stderr, "consumer: preparation failed\n");
    return 1;
  }
  char answer[4096];
  const int32_t written = GetPlugin()->Process(0, argv[2], answer, sizeof answer);
  if (written <= 0 || static_cast<uint64_t>(written) > sizeof answer) return 1;
  std::printf("%s %d.%d %s\n", CS_PluginName(), CS_VersionMjr(), CS_VersionMnr(), answer);
  return 0;
}
