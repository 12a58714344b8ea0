// Writes the benchmark reference set: plaintext tables into PLAIN, packed
// into ENCIPHERED with the build's pass phrase (or TARROW_REFDATA_KEY).
#include <cstdio>
#include <string>

#include "RefdataGenerator.h"
#include "plugin/Processor.h"
#include "refdata/RefdataPacker.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SAMPLE_DATA_DIR PLAIN_DIR ENCIPHERED_DIR\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!tarrow::bench::GenerateReferenceSet(argv[1], argv[2], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (tarrow::Status packed = tarrow::PackDirectory(argv[2], argv[3], tarrow::RefdataKey()); !packed.ok()) {
    std::fprintf(stderr, "%s\n", packed.message().c_str());
    return 1;
  }
  return 0;
}
