// The byte layout of what passes between the tool and its worker processes:
// native-endian 64-bit counts and length-prefixed texts. Both ends are the
// same executable, so nothing here needs to be portable across machines.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarrow::tool {

inline void PutU64(std::string& out, uint64_t value) { out.append(reinterpret_cast<const char*>(&value), 8); }

inline bool GetU64(std::string_view& in, uint64_t& value) {
  if (in.size() < 8) return false;
  std::memcpy(&value, in.data(), 8);
  in.remove_prefix(8);
  return true;
}

inline void PutText(std::string& out, std::string_view text) {
  PutU64(out, text.size());
  out.append(text);
}

inline bool GetText(std::string_view& in, std::string_view& text) {
  uint64_t size = 0;
  if (!GetU64(in, size) || in.size() < size) return false;
  text = in.substr(0, size);
  in.remove_prefix(size);
  return true;
}

}  // namespace tarrow::tool
