/*
 * Turns text into 32-bit integers and back, adds and subtracts with wrap-around, and upper-cases
 * ASCII codes. A single scanner reads the numbers and reports whether a digit was seen, whether
 * the number fitted, and its clamped value. ParseLeadingInt refuses a number that did not fit,
 * while ReadLeadingIntIfAny ignores that report and takes the clamped value.
 */
#include "engine/TextRules.h"

#include <limits>

namespace tarrow {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the number and reports whether it fitted in 32 bits; saturated holds
// the clamped value either way.
bool ReadNumber(std::string_view text, bool& found, int32_t& saturated) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  found = false;
  bool fits = true;
  int64_t magnitude = 0;
  // The negative limit is one larger, 2147483648 against 2147483647, and is negated in 64 bits
  // because int32_t cannot hold it.
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    found = true;
    // Past the limit, the remaining digits are just skipped. The magnitude is within the limit
    // before each multiplication, so 64 bits suffice: "2147483650" becomes 2147483647.
    if (fits) {
      magnitude = magnitude * 10 + (text[i] - '0');
      if (magnitude > limit) {
        fits = false;
        magnitude = limit;
      }
    }
  }
  saturated = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return fits;
}

}  // namespace

std::optional<int32_t> ParseLeadingInt(std::string_view text) {
  bool found = false;
  int32_t value = 0;
  bool fits = ReadNumber(text, found, value);
  if (!found || !fits) return std::nullopt;
  return value;
}

int32_t ReadLeadingInt(std::string_view text) { return ReadLeadingIntIfAny(text).value_or(0); }

std::optional<int32_t> ReadLeadingIntIfAny(std::string_view text) {
  bool found = false;
  int32_t value = 0;
  ReadNumber(text, found, value);
  if (!found) return std::nullopt;
  return value;
}

// Unsigned addition wraps by definition, so 2147483647 plus 1 gives -2147483648.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

std::string DecimalText(int64_t value) { return std::to_string(value); }

void UpperCaseAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void UpperCaseAscii(std::span<std::string> codes) {
  for (std::string& code : codes) UpperCaseAscii(code);
}

}  // namespace tarrow
