#include "modes/shared/CalendarDate.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarrow {
namespace {

struct DateCase {
  const char* text;
  bool valid;
};

TEST(CalendarDateTest, AcceptsOnlyGregorianDaysBetween1583And4999) {
  const DateCase cases[] = {
      {"20240229", true},  {"20000229", true},  {"19000229", false}, {"20230229", false},
      {"20230228", true},  {"20240230", false}, {"20240431", false}, {"20240131", true},
      {"20241131", false}, {"20241231", true},  {"20241301", false}, {"20240001", false},
      {"20240100", false}, {"15830101", true},  {"15821231", false}, {"49991231", true},
      {"50000101", false},
      // Parts are signed leading integers: white space and a sign are read,
      // anything after the digits is ignored.
      {"2024 1 1", true},  {"2024+1+1", true},  {"20241a01", true},  {"2024-1-1", false},
      {"2024ab01", false}, {"", false},         {"2024011", false},  {"202401011", false},
  };
  for (const DateCase& c : cases) EXPECT_EQ(IsValidDateText(c.text), c.valid) << c.text;
}

struct SplitCase {
  const char* text;
  std::optional<CalendarDate> parts;
};

TEST(CalendarDateTest, SplitsEightCharactersIntoYearMonthAndDay) {
  const SplitCase cases[] = {
      {"20240229", CalendarDate{2024, 2, 29}},
      {"00000000", CalendarDate{0, 0, 0}},
      {"99999999", CalendarDate{9999, 99, 99}},
      {"01230405", CalendarDate{123, 4, 5}},
      {"19871210", CalendarDate{1987, 12, 10}},
      // The characters just outside '0'..'9' are no digits: ':' and '/' leave
      // the month without a number, and so does a byte above 0x7F.
      {"2024:101", std::nullopt},
      {"2024/101", std::nullopt},
      {"2024\xB0" "101", std::nullopt},
      // Anything but eight digits is read part by part.
      {"2024 1 1", CalendarDate{2024, 1, 1}},
      {"-0010101", CalendarDate{-1, 1, 1}},
  };
  for (const SplitCase& c : cases) {
    const std::optional<CalendarDate> parts = SplitDateText(c.text);
    ASSERT_EQ(parts.has_value(), c.parts.has_value()) << c.text;
    if (!parts) continue;
    EXPECT_EQ(parts->year, c.parts->year) << c.text;
    EXPECT_EQ(parts->month, c.parts->month) << c.text;
    EXPECT_EQ(parts->day, c.parts->day) << c.text;
  }
}

struct DifferenceCase {
  const char* first;
  const char* second;
  int64_t difference;
};

TEST(CalendarDateTest, DayDifferenceCountsJulianDaysAndSignalsBadDates) {
  const DifferenceCase cases[] = {
      {"20240310", "20240310", 0},
      {"20240310", "20240309", -1},
      {"20230228", "20230301", 1},
      {"20240228", "20240301", 2},
      {"19991231", "20000101", 1},
      {"15830101", "49991231", 1248033},
      {"20240310", "20230310", -366},
      // Another length, or a part without a number, gives 0 before the
      // calendar is consulted.
      {"20240101", "2024-01-05", 0},
      {"2024ab01", "20240105", 0},
      {"2024ab01", "20230229", 0},
      // A date outside the calendar gives -1.
      {"20230229", "20230301", -1},
      {"20240101", "50000101", -1},
  };
  for (const DifferenceCase& c : cases) {
    EXPECT_EQ(DayDifference(c.first, c.second), c.difference) << c.first << " to " << c.second;
  }
}

}  // namespace
}  // namespace tarrow
