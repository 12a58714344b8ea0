/*
 * Runs Blowfish both ways on single blocks and, block by block, on buffers. SetKey derives the P
 * and S tables from the initial constants and the key; the block and buffer calls only read them,
 * so SetKey must come first, as the tables hold zeros until then. In a buffer no block depends on
 * another.
 */
#include "refdata/BlowfishCipher.h"

#include <algorithm>

#include "refdata/BlowfishConstants.h"

namespace tarrow {
namespace {

constexpr int kRounds = 16;
constexpr size_t kPWords = kRounds + 2;
constexpr size_t kSWords = 4 * 256;

uint32_t LoadLittleEndian(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void StoreLittleEndian(uint32_t word, uint8_t* bytes) {
  bytes[0] = uint8_t(word);
  bytes[1] = uint8_t(word >> 8);
  bytes[2] = uint8_t(word >> 16);
  bytes[3] = uint8_t(word >> 24);
}

// Applies `transform` to each 8-byte block, halves little-endian as the
// files store them.
template <typename Transform>
void ForEachBlock(uint8_t* bytes, size_t length, Transform transform) {
  // Rounds up to whole blocks: a length of 13 handles offsets 0 and 8, and so rewrites 16 bytes.
  for (size_t offset = 0; offset < length; offset += 8) {
    uint32_t left = LoadLittleEndian(bytes + offset);
    uint32_t right = LoadLittleEndian(bytes + offset + 4);
    transform(left, right);
    StoreLittleEndian(left, bytes + offset);
    StoreLittleEndian(right, bytes + offset + 4);
  }
}

}  // namespace

BlowfishCipher::BlowfishCipher()
    : p_(std::make_unique<uint32_t[]>(kPWords)), s_(std::make_unique<uint32_t[]>(kSWords)) {}

uint32_t BlowfishCipher::Round(uint32_t x) const {
  const uint32_t* s = s_.get();
  // Each byte of x, highest first, indexes its own 256-word box; the sums wrap modulo 2^32.
  return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) + s[768 + (x & 0xFF)];
}

void BlowfishCipher::SetKey(const uint8_t* key, size_t length) {
  std::copy(kBlowfishInitialP, kBlowfishInitialP + kPWords, p_.get());
  std::copy(kBlowfishInitialS, kBlowfishInitialS + kSWords, s_.get());

  if (length > 0) {
    size_t next = 0;
    for (size_t i = 0; i < kPWords; ++i) {
      uint32_t word = 0;
      for (int b = 0; b < 4; ++b) {
        word = word << 8 | key[next];
        // The key position carries over between words: key bytes 01 02 03 give 0x01020301, then
        // 0x02030102.
        next = next + 1 == length ? 0 : next + 1;
      }
      p_[i] ^= word;
    }
  }

  // Starts from a zero block and enciphers it repeatedly. Each result replaces two table words
  // before the next call reads them, so the order of both loops, P before S, decides the final
  // tables.
  uint32_t left = 0;
  uint32_t right = 0;
  for (size_t i = 0; i < kPWords; i += 2) {
    EncipherBlock(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (size_t i = 0; i < kSWords; i += 2) {
    EncipherBlock(left, right);
    s_[i] = left;
    s_[i + 1] = right;
  }
}

void BlowfishCipher::EncipherBlock(uint32_t& left, uint32_t& right) const {
  const uint32_t* p = p_.get();
  uint32_t l = left;
  uint32_t r = right;
  // Each pass does two rounds with the halves' roles exchanged, which saves a swap per round; the
  // crossed assignment after the loop puts the halves in their final order.
  for (int i = 0; i < kRounds; i += 2) {
    l ^= p[i];
    r ^= Round(l);
    r ^= p[i + 1];
    l ^= Round(r);
  }
  left = r ^ p[kRounds + 1];
  right = l ^ p[kRounds];
}

void BlowfishCipher::DecipherBlock(uint32_t& left, uint32_t& right) const {
  const uint32_t* p = p_.get();
  uint32_t l = left;
  uint32_t r = right;
  // The same steps with the P words taken backwards, 17 down to 2 here and then 1 and 0 below,
  // undo EncipherBlock.
  for (int i = kRounds + 1; i > 1; i -= 2) {
    l ^= p[i];
    r ^= Round(l);
    r ^= p[i - 1];
    l ^= Round(r);
  }
  left = r ^ p[0];
  right = l ^ p[1];
}

void BlowfishCipher::DecipherBuffer(uint8_t* bytes, size_t length) const {
  ForEachBlock(bytes, length, [this](uint32_t& left, uint32_t& right) { DecipherBlock(left, right); });
}

void BlowfishCipher::EncipherBuffer(uint8_t* bytes, size_t length) const {
  ForEachBlock(bytes, length, [this](uint32_t& left, uint32_t& right) { EncipherBlock(left, right); });
}

}  // namespace tarrow
