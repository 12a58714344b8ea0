// The host's side of the buffer rule of the writing exports: a result at or
// above the capacity means "call again with a buffer of at least result + 1
// bytes". Header-only and free of the library, so that every host (the tool,
// the tests, the fuzzers) grows its buffer the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace tarrow {

// Calls `write(data, capacity)` into `buffer`, growing it until the text
// fits, and answers the text's length (the buffer then holds it and its
// terminator); -1 when the export answers nothing (a result of 0 or less) or
// a length it cannot state.
template <typename Write>
int64_t WriteWhole(std::string& buffer, Write&& write) {
  if (buffer.empty()) buffer.resize(4096);
  int32_t result = write(buffer.data(), static_cast<uint64_t>(buffer.size()));
  while (result > 0 && static_cast<uint64_t>(result) >= buffer.size() && result < INT32_MAX) {
    buffer.resize(std::max<size_t>(buffer.size() * 2, static_cast<size_t>(result) + 1));
    result = write(buffer.data(), static_cast<uint64_t>(buffer.size()));
  }
  if (result <= 0 || static_cast<uint64_t>(result) >= buffer.size()) return -1;
  return result - 1;
}

// The whole text; empty when the export answers nothing.
template <typename Write>
std::string WholeText(Write&& write, size_t initialCapacity = 4096) {
  std::string buffer(initialCapacity, '\0');
  const int64_t length = WriteWhole(buffer, write);
  buffer.resize(length < 0 ? 0 : static_cast<size_t>(length));
  return buffer;
}

}  // namespace tarrow
