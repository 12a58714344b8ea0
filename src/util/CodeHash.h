// The string hash of the reference tables and the record tables. Codes and
// item names are short, so it takes sixteen bytes at a time into one wide
// multiplication rather than a byte at a time; the record tables index by
// its low bits, which therefore depend on every byte.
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

// The last one to eight bytes of a name as one word, each byte in it. Read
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

// The 128-bit product of `a` and `b`, its halves folded together: every bit
// of either factor moves the low bits that a table indexes by.
inline uint64_t MulFold(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
  const uint64_t aLow = a & 0xffffffffULL, aHigh = a >> 32;
  const uint64_t bLow = b & 0xffffffffULL, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffULL) + (highLow & 0xffffffffULL);
  const uint64_t low = (lowLow & 0xffffffffULL) | (middle << 32);
  const uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return low ^ high;
#endif
}

inline uint64_t LoadWord(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

// The hash of `bytes` under `seed`; a seed unknown to the sender of the
// bytes keeps them from choosing colliding names. Sixteen bytes go into one
// multiplication, each half against a key drawn from the seed, so a sender
// who does not know the keys cannot make a factor zero. The length goes into
// the first product, so the last bytes only have to tell apart endings of
// one length: the last 9 to 16 are read as two overlapping words.
inline uint64_t HashBytes(std::string_view bytes, uint64_t seed) {
  const uint64_t first = seed ^ 0xa0761d6478bd642fULL;
  const uint64_t second = ((seed << 29) | (seed >> 35)) ^ 0xe7037ed1a0b428dbULL;
  const char* p = bytes.data();
  size_t left = bytes.size();
  uint64_t h = second ^ left;
  for (; left > 16; p += 16, left -= 16) h = MulFold(LoadWord(p) ^ first, LoadWord(p + 8) ^ h);
  uint64_t a = 0;
  uint64_t b = 0;
  if (left > 8) {
    a = LoadWord(p);
    b = LoadWord(p + left - 8);
  } else if (left > 0) {
    a = TailWord(p, left);
  }
  return MulFold(a ^ first, b ^ h);
}

// Whether two names hold the same bytes. Names are short: compared eight
// bytes at a time inline, the last bytes as one word, not through a call to
// memcmp.
inline bool SameBytes(std::string_view a, std::string_view b) {
  const size_t size = b.size();
  if (a.size() != size) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (size < sizeof(uint64_t)) return size == 0 || TailWord(p, size) == TailWord(q, size);
  for (size_t i = 0; i + sizeof(uint64_t) < size; i += sizeof(uint64_t)) {
    if (LoadWord(p + i) != LoadWord(q + i)) return false;
  }
  return LoadWord(p + size - sizeof(uint64_t)) == LoadWord(q + size - sizeof(uint64_t));
}

struct CodeHash {
  size_t operator()(const std::string& code) const { return static_cast<size_t>(HashBytes(code, 0)); }
};

}  // namespace tarrow
