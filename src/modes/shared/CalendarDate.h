// The calendar date rule of the critical care modes. A date is an
// eight-character text YYYYMMDD whose three parts are read as signed decimal
// integers; it is valid when it names a day of the Gregorian calendar between
// the years 1583 and 4999.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "record/DataRecord.h"

namespace tarrow {

struct CalendarDate {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
};

// Cuts the text into year (characters 1-4), month (5-6) and day (7-8). No
// value when the text is not eight characters long or a part holds no number.
std::optional<CalendarDate> SplitDateText(std::string_view text);

// Years 1583..4999, months 1..12, the month's days, 29 February in leap years only.
bool IsCalendarDate(const CalendarDate& date);

// SplitDateText and IsCalendarDate together.
bool IsValidDateText(std::string_view text);

// Days from `first` to `second` by their Julian Day Numbers: 0 when either
// text is not eight characters or has a part without a number, -1 when either
// fails the calendar rule.
int64_t DayDifference(std::string_view first, std::string_view second);

// Checks the day record's "CCDate" and "DISDATE": an absent or empty date is
// reported blank, one that fails the calendar rule invalid. True when both passed.
bool CheckDayDates(DataRecord& record);

}  // namespace tarrow
