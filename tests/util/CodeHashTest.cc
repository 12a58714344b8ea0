// The hash of codes and item names: every byte of every length counts.
#include <gtest/gtest.h>

#include <string>

#include "util/CodeHash.h"

namespace tarrow {
namespace {

// A name of each length from 1 to 24 against the same name with one byte
// changed, at every position: a hash that skipped a byte of the tail or of
// a whole word would give both the same value.
TEST(CodeHash, EveryByteOfEveryLengthCounts) {
  for (size_t length = 1; length <= 24; ++length) {
    const std::string name(length, 'A');
    for (size_t at = 0; at < length; ++at) {
      std::string other = name;
      other[at] = 'B';
      EXPECT_NE(HashBytes(name, 0), HashBytes(other, 0)) << "length " << length << " byte " << at;
      EXPECT_NE(HashBytes(name, 7), HashBytes(other, 7)) << "length " << length << " byte " << at;
    }
    // A trailing NUL byte makes a longer name, not the same one.
    EXPECT_NE(HashBytes(name, 0), HashBytes(name + std::string(1, '\0'), 0)) << length;
  }
  EXPECT_NE(HashBytes("", 0), HashBytes(std::string(1, '\0'), 0));
  EXPECT_EQ(CodeHash()("I10X"), HashBytes("I10X", 0));
}

}  // namespace
}  // namespace tarrow
