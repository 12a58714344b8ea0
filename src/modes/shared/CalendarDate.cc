#include "modes/shared/CalendarDate.h"

#include <bit>
#include <cstring>

#include "engine/TextRules.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

constexpr size_t kDateLength = 8;

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int64_t JulianDayNumber(const CalendarDate& date) {
  const int64_t a = (14 - date.month) / 12;
  const int64_t y = date.year + 4800 - a;
  const int64_t m = date.month + 12 * a - 3;
  return date.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Blank when absent or empty, invalid when it is no calendar date.
bool CheckDateItem(DataRecord& record, ItemName name) {
  const std::string* value = record.FindItem(name);
  if (value == nullptr || value->empty()) {
    record.errors.emplace_back(std::string(name.text), std::string(), kMsgBlank);
    return false;
  }
  if (IsValidDateText(*value)) return true;
  record.errors.emplace_back(std::string(name.text), *value, kMsgInvalid);
  return false;
}

// Eight ASCII digits as year, month and day, read as one 64-bit word: every
// byte must lie in '0'..'9' (high nibble 3, and still 3 after adding 6), then
// neighbouring digits are folded into pairs and the pairs into four-digit
// halves. No value when any other character stands in the text.
std::optional<CalendarDate> EightDigits(std::string_view text) {
  static_assert(std::endian::native == std::endian::little, "the first character must be the lowest byte");
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  constexpr uint64_t kZeros = 0x3030303030303030;
  constexpr uint64_t kSixes = 0x0606060606060606;
  uint64_t word;
  std::memcpy(&word, text.data(), sizeof(word));
  if ((word & kHighNibbles) != kZeros || ((word + kSixes) & kHighNibbles) != kZeros) return std::nullopt;
  word -= kZeros;
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FF;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFF;
  const auto year = static_cast<int32_t>(word & 0xFFFF);
  const auto monthDay = static_cast<int32_t>(word >> 32);
  return CalendarDate{year, monthDay / 100, monthDay % 100};
}

}  // namespace

std::optional<CalendarDate> SplitDateText(std::string_view text) {
  if (text.size() != kDateLength) return std::nullopt;
  // Eight digits, as nearly every date comes, read directly; other texts go
  // through the general number reading part by part.
  if (std::optional<CalendarDate> date = EightDigits(text)) return date;
  std::optional<int32_t> year = ParseLeadingInt(text.substr(0, 4));
  std::optional<int32_t> month = ParseLeadingInt(text.substr(4, 2));
  std::optional<int32_t> day = ParseLeadingInt(text.substr(6, 2));
  if (!year || !month || !day) return std::nullopt;
  return CalendarDate{*year, *month, *day};
}

bool IsCalendarDate(const CalendarDate& date) {
  if (date.year < 1583 || date.year > 4999) return false;
  if (date.month < 1 || date.month > 12) return false;
  if (date.day < 1 || date.day > 31) return false;
  switch (date.month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return date.day <= 30;
    case 2:
      return date.day <= 28 || (date.day == 29 && IsLeapYear(date.year));
    default:
      return true;
  }
}

bool IsValidDateText(std::string_view text) {
  std::optional<CalendarDate> date = SplitDateText(text);
  return date && IsCalendarDate(*date);
}

int64_t DayDifference(std::string_view first, std::string_view second) {
  std::optional<CalendarDate> from = SplitDateText(first);
  std::optional<CalendarDate> to = SplitDateText(second);
  if (!from || !to) return 0;
  if (!IsCalendarDate(*from) || !IsCalendarDate(*to)) return -1;
  return JulianDayNumber(*to) - JulianDayNumber(*from);
}

bool CheckDayDates(DataRecord& record) {
  // Both dates are checked so that each fault is reported.
  const bool dayDate = CheckDateItem(record, item::kCCDate);
  const bool dischargeDate = CheckDateItem(record, item::kDISDATE);
  return dayDate && dischargeDate;
}

}  // namespace tarrow
