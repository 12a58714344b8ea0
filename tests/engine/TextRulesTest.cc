// The three readers of a leading integer, side by side on one table of texts:
// where they agree, and where "no number" and "out of range" part them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/TextRules.h"

namespace tarrow {
namespace {

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;

struct NumberCase {
  std::string_view text;
  std::optional<int32_t> parsed;   // ParseLeadingInt
  std::optional<int32_t> ifAny;    // ReadLeadingIntIfAny
  int32_t read;                    // ReadLeadingInt
};

TEST(TextRules, LeadingIntegerReaders) {
  const NumberCase cases[] = {
      {"42", 42, 42, 42},
      {"007", 7, 7, 7},
      {"  \t\n\v\f\r12", 12, 12, 12},
      {"+5", 5, 5, 5},
      {"-5", -5, -5, -5},
      {"-0", 0, 0, 0},
      {"12abc", 12, 12, 12},
      {"3.9", 3, 3, 3},
      {"1 2", 1, 1, 1},
      {"", std::nullopt, std::nullopt, 0},
      {"abc", std::nullopt, std::nullopt, 0},
      {"+", std::nullopt, std::nullopt, 0},
      {"- 5", std::nullopt, std::nullopt, 0},
      {"++5", std::nullopt, std::nullopt, 0},
      {"x12", std::nullopt, std::nullopt, 0},
      {"\xa0" "5", std::nullopt, std::nullopt, 0},  // no-break space is not white space
      {"2147483647", kMax, kMax, kMax},
      {"-2147483648", kMin, kMin, kMin},
      {"2147483648", std::nullopt, kMax, kMax},
      {"-2147483649", std::nullopt, kMin, kMin},
      {"99999999999999999999999", std::nullopt, kMax, kMax},
      {"00000000000000000000042", 42, 42, 42},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
    EXPECT_EQ(ParseLeadingInt(c.text), c.parsed);
    EXPECT_EQ(ReadLeadingIntIfAny(c.text), c.ifAny);
    EXPECT_EQ(ReadLeadingInt(c.text), c.read);
  }
}

TEST(TextRules, WrappingArithmeticAndDecimalText) {
  EXPECT_EQ(WrapAdd(kMax, 1), kMin);
  EXPECT_EQ(WrapSub(kMin, 1), kMax);
  EXPECT_EQ(WrapAdd(-3, 5), 2);
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(-42), "-42");
  EXPECT_EQ(DecimalText(int64_t{kMax} + 1), "2147483648");
}

}  // namespace
}  // namespace tarrow
