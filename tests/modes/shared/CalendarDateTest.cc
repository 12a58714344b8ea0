#include "modes/shared/CalendarDate.h"

#include <gtest/gtest.h>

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
