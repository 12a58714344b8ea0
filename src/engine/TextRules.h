// The small text rules that every stage shares: reading a leading decimal
// integer, writing one back, and ASCII upper-casing of codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarrow {

// Optional leading white space, an optional sign, then decimal digits; what
// follows is ignored. No digits: no value. Beyond the signed 32-bit range:
// no value (callers that need a number use ReadLeadingInt).
std::optional<int32_t> ParseLeadingInt(std::string_view text);

// As ParseLeadingInt, but a text without a number reads as 0 and a number
// beyond the signed 32-bit range saturates at the nearest limit.
int32_t ReadLeadingInt(std::string_view text);

// As ReadLeadingInt (saturating), but a text without a number has no value,
// for the callers that must tell "0" from "no number at all".
std::optional<int32_t> ReadLeadingIntIfAny(std::string_view text);

// 32-bit two's-complement arithmetic without signed overflow.
int32_t WrapAdd(int32_t a, int32_t b);
int32_t WrapSub(int32_t a, int32_t b);

// Plain decimal text: no leading zeros, no plus sign.
std::string DecimalText(int64_t value);

// ASCII a to z become A to Z; every other byte stays.
void UpperCaseAscii(std::string& text);
void UpperCaseAscii(std::span<std::string> codes);

}  // namespace tarrow
