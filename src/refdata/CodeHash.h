// The string hash of the reference tables and the record tables. Codes and
// item names are short, so it mixes eight bytes at a time with a full 64-bit
// mix (every input bit moves every output bit) rather than a byte at a time;
// the tables reduce it modulo their bucket count, which needs every bit good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarrow {

inline uint64_t MixBits(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// The last one to seven bytes of a name as one word, each byte in it. Read
// with whole loads rather than copied a byte at a time into a word, which
// would stall the load of that word behind the byte stores.
inline uint64_t TailWord(const char* p, size_t left) {
  if (left >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, sizeof(low));
    std::memcpy(&high, p + left - 4, sizeof(high));
    return (static_cast<uint64_t>(high) << 32) | low;
  }
  const auto byte = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
  return (byte(0) << 16) | (byte(left / 2) << 8) | byte(left - 1);
}

// The hash of `bytes` under `seed`; a seed unknown to the sender of the
// bytes keeps them from choosing colliding names. The length is mixed in
// first, so the tail word only has to tell apart tails of one length.
inline uint64_t HashBytes(std::string_view bytes, uint64_t seed) {
  uint64_t h = seed ^ bytes.size();
  const char* p = bytes.data();
  size_t left = bytes.size();
  for (; left >= sizeof(uint64_t); p += sizeof(uint64_t), left -= sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    h = MixBits(h ^ word);
  }
  if (left > 0) h = MixBits(h ^ TailWord(p, left));
  return h;
}

struct CodeHash {
  size_t operator()(const std::string& code) const { return static_cast<size_t>(HashBytes(code, 0)); }
};

}  // namespace tarrow
