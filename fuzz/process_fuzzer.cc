// Arbitrary request bytes through the processor after preparing it with the
// sample reference set: no crash, no leak, no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/Processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = tarrow::TheProcessor().Prepare(TARROW_SAMPLE_REFDATA);
  (void)prepared;
  static std::vector<char> buffer(1 << 20);
  const std::string request(reinterpret_cast<const char*>(data), size);
  tarrow::TheProcessor().Process(0, request.c_str(), buffer.data(), buffer.size());
  return 0;
}
