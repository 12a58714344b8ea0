// Packs and seals the sample reference set for a build without the tool:
//   sample_packer SOURCE_DIR DESTINATION_DIR KEY
// It does what `tarrow pack` does, so the suites see the same set either way.
#include <cstdio>

#include "plugin/ManifestFile.h"
#include "refdata/RefdataPacker.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sample_packer SOURCE_DIR DESTINATION_DIR KEY\n");
    return 2;
  }
  tarrow::Status status = tarrow::PackDirectory(argv[1], argv[2], argv[3]);
  if (status.ok()) status = tarrow::WriteManifestFile(argv[2], argv[3]);
  if (!status.ok()) {
    std::fprintf(stderr, "sample_packer: %s\n", status.message().c_str());
    return 1;
  }
  return 0;
}
