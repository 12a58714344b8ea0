// The response, schema and preparation report writers at arbitrary
// capacities: every cut answer must be the exact prefix of the whole answer,
// terminated in its last byte, with the whole length as the result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/Processor.h"
#include "util/WholeText.h"

namespace {

template <typename Call>
void CheckCut(Call call, const std::string& whole, uint64_t capacity) {
  std::vector<char> buffer(capacity + 1, '\x7f');
  int32_t result = call(buffer.data(), capacity);
  if (buffer[capacity] != '\x7f') __builtin_trap();  // wrote past the capacity
  if (capacity == 0) {
    if (result != static_cast<int32_t>(whole.size())) __builtin_trap();
    return;
  }
  if (whole.size() < capacity) {
    if (result != static_cast<int32_t>(whole.size() + 1) || std::strcmp(buffer.data(), whole.c_str()) != 0) {
      __builtin_trap();
    }
  } else {
    if (result != static_cast<int32_t>(whole.size()) || buffer[capacity - 1] != '\0' ||
        std::memcmp(buffer.data(), whole.data(), capacity - 1) != 0) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = tarrow::TheProcessor().Prepare(TARROW_SAMPLE_REFDATA);
  (void)prepared;
  if (size < 2) return 0;
  tarrow::Processor& processor = tarrow::TheProcessor();
  const uint64_t capacity = (static_cast<uint64_t>(data[0]) << 8) | data[1];
  const std::string request(reinterpret_cast<const char*>(data + 2), size - 2);

  auto process = [&](char* b, uint64_t c) { return processor.Process(0, request.c_str(), b, c); };
  const std::string response = tarrow::WholeText(process);
  if (capacity >= 256) CheckCut(process, response, capacity);

  auto schema = [&](char* b, uint64_t c) { return processor.GetSchema(b, c); };
  CheckCut(schema, tarrow::WholeText(schema), capacity % 8192);
  auto report = [&](char* b, uint64_t c) { return processor.GetPrepareReport(b, c); };
  CheckCut(report, tarrow::WholeText(report), capacity % 4096);
  return 0;
}
