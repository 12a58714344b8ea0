/* A C host built only against the installed headers and library: it prepares
   the plug-in with a reference directory and groups one request through
   CS_Process, then prints the plug-in's name, version and the answer. */
#include <stdio.h>
#include <tarrow/Exports.h>

int main(int argc, char** argv) {
  char answer[4096];
  int32_t written;
  if (argc != 3) {
    fprintf(stderr, "consumer: usage: consumer REFDATA_DIR/ REQUEST\n");
    return 2;
  }
  if (!CS_Prepare(argv[1])) {
    fprintf(stderr, "consumer: preparation failed\n");
    return 1;
  }
  written = CS_Process(0, argv[2], answer, sizeof answer);
  if (written <= 0 || (uint64_t)written > sizeof answer) return 1;
  printf("%s %d.%d %s\n", CS_PluginName(), (int)CS_VersionMjr(), (int)CS_VersionMnr(), answer);
  return 0;
}
