// The Blowfish block cipher (64-bit blocks, 16 rounds) that protects the
// reference files. The tables live on the heap and are reloaded from the
// initial constants at every SetKey. Files take each 8-byte block as two
// little-endian 32-bit halves, unlike the cipher's own big-endian test
// vectors; DecipherBuffer is that file convention, the block calls are not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarrow {

class BlowfishCipher {
 public:
  BlowfishCipher();

  // The published key schedule; key bytes cycle, most significant first.
  // An empty key leaves the initial constants unkeyed before the schedule.
  void SetKey(const uint8_t* key, size_t length);

  void EncipherBlock(uint32_t& left, uint32_t& right) const;
  void DecipherBlock(uint32_t& left, uint32_t& right) const;

  // Deciphers ceil(length / 8) blocks in place, electronic code book, halves
  // little-endian. The bytes up to the next multiple of 8 must be writable.
  void DecipherBuffer(uint8_t* bytes, size_t length) const;
  // The reverse, for the tool that writes reference files.
  void EncipherBuffer(uint8_t* bytes, size_t length) const;

 private:
  uint32_t Round(uint32_t x) const;

  std::unique_ptr<uint32_t[]> p_;  // 18 words
  std::unique_ptr<uint32_t[]> s_;  // 4 x 256 words
};

}  // namespace tarrow
