#include "modes/ncc/WeightBand.h"

#include <charconv>
#include <optional>

namespace tarrow {
namespace {

constexpr int kMaxDigitsPerSide = 3;

// Digits and at most one point, with no more than three digits on either side.
bool IsWeightText(std::string_view text) {
  bool point = false;
  int digits = 0;
  for (char c : text) {
    if (c == '.') {
      if (point) return false;
      point = true;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > kMaxDigitsPerSide) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The weight as a 32-bit float; no value for an empty text or a lone point.
std::optional<float> ReadWeight(std::string_view text) {
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

}  // namespace

std::string WeightBand(std::string_view weight) {
  std::optional<float> kilograms = IsWeightText(weight) ? ReadWeight(weight) : std::nullopt;
  if (kilograms) {
    if (*kilograms > 0.0f && *kilograms < 1.0f) return "0001_0999";
    if (*kilograms >= 1.0f && *kilograms < 1.5f) return "1000_1499";
    if (*kilograms >= 1.5f && *kilograms < 10.0f) return "1500_9999";
  }
  return std::string(weight);
}

void AddWeightBand(DataRecord& day) {
  const std::string* weight = day.FindItem(item::kPerWt);
  if (weight == nullptr) return;
  if (day.FindItem(item::kPerWtBand) == nullptr) day.SetItem(item::kPerWtBand, WeightBand(*weight));
}

}  // namespace tarrow
