/*
 * Walks bytes one UTF-8 character at a time. A helper validates and measures the character at the
 * front, and both public functions advance by its answer: at a zero the test stops, while the
 * conversion escapes one byte and goes on. The helper reads the first byte unchecked, so both
 * loops test for empty text first.
 */
#include "plugin/PrintableText.h"

#include <cstdint>

namespace tarrow {
namespace {

// The length of the printable UTF-8 character at the start of `text`, or 0
// when its first byte starts none.
size_t PrintableCharacter(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t first = byte(0);
  if (first < 0x80) return first >= 0x20 && first != 0x7f ? 1 : 0;
  size_t length = 0;
  uint32_t code = 0;
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
    code = first & 0x1fu;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    code = first & 0x0fu;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    code = first & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: C3 A9 starts from 3 and gives 3 << 6 | 0x29 = 0xE9.
    code = code << 6 | (byte(i) & 0x3fu);
  }
  // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;
  return length;
}

}  // namespace

bool IsPrintableUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = PrintableCharacter(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string PrintableText(std::string_view text) {
  if (IsPrintableUtf8(text)) return std::string(text);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  while (!text.empty()) {
    size_t length = PrintableCharacter(text);
    if (length > 0) {
      out.append(text.substr(0, length));
    } else {
      const auto value = static_cast<uint8_t>(text[0]);
      out += "\\x";
      out += kDigits[value >> 4];
      out += kDigits[value & 0x0f];
      // Only one byte is passed over, so the next is judged afresh: E2 82 41 becomes \xe2\x82A,
      // keeping the A.
      length = 1;
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace tarrow
