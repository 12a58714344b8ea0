/*
 * Checks the Blowfish cipher against known answers, first on single blocks and then on a byte
 * buffer. Hex text becomes key bytes and 64-bit words, a fresh cipher is keyed, and the result is
 * enciphered and deciphered again, so one vector covers the key schedule and both directions. The
 * last test ties the buffer form to the block form through its byte order.
 */
#include "refdata/BlowfishCipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarrow {
namespace {

// Reads two digits at a time, so "4EF9" gives the bytes 4E and F9; a single digit left over at the
// end is ignored.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

uint64_t HexWord(const std::string& text) { return std::stoull(text, nullptr, 16); }

// Checks one published vector: big-endian halves, encipher then decipher back.
void ExpectVector(const std::vector<uint8_t>& key, const std::string& plain, const std::string& cipher) {
  BlowfishCipher blowfish;
  blowfish.SetKey(key.data(), key.size());
  uint64_t block = HexWord(plain);
  // The upper 32 bits are the left half: 0123456789ABCDEF splits into 01234567 and 89ABCDEF.
  uint32_t left = static_cast<uint32_t>(block >> 32);
  uint32_t right = static_cast<uint32_t>(block);
  blowfish.EncipherBlock(left, right);
  EXPECT_EQ((uint64_t(left) << 32 | right), HexWord(cipher)) << "plaintext " << plain;
  // Both block calls work in place, so this one starts from the halves just enciphered and has to
  // bring back the plaintext.
  blowfish.DecipherBlock(left, right);
  EXPECT_EQ((uint64_t(left) << 32 | right), block) << "plaintext " << plain;
}

TEST(BlowfishCipher, PublishedEcbVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
  };
  for (const Case& c : cases) ExpectVector(Hex(c.key), c.plain, c.cipher);
}

// The variable-length key schedule: the same plaintext under the first n
// bytes of one long key, n = 1 to 24.
TEST(BlowfishCipher, PublishedVariableKeyVectors) {
  const std::vector<uint8_t> key = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const char* expected[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
      "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
      "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
      "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080"};
  // The key has 24 bytes, one length for each expected value: length 1 uses F0 alone and is
  // checked against expected[0].
  for (size_t length = 1; length <= key.size(); ++length) {
    ExpectVector(std::vector<uint8_t>(key.begin(), key.begin() + length), "FEDCBA9876543210", expected[length - 1]);
  }
}

// Files take the halves little-endian: the first vector above, with each
// half's bytes reversed, is what the buffer form produces.
TEST(BlowfishCipher, BufferFormTakesHalvesLittleEndian) {
  BlowfishCipher blowfish;
  std::vector<uint8_t> key(8, 0);
  blowfish.SetKey(key.data(), key.size());
  // 4EF99745 6198DD78 with each half reversed is 4597F94E 78DD9861. The block appears twice and
  // must decipher to zeros both times, so no block may depend on the one before it.
  std::vector<uint8_t> bytes = Hex("4597F94E78DD9861" "4597F94E78DD9861");
  blowfish.DecipherBuffer(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0));
  blowfish.EncipherBuffer(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, Hex("4597F94E78DD9861" "4597F94E78DD9861"));
}

}  // namespace
}  // namespace tarrow
