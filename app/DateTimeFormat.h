// Dates and times as text: the 28 formats of the date and time commands and the format letters
// they are written in (d..dddddd, m..mmmm, yy, yyyy, h, hh, n, nn, s, ss, t, tt, c, AM/PM, am/pm,
// a/p, ampm; text in quotes as it is; "m" after an hour letter is the minute).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

struct TDateTime {
  int32_t Year = 2000;
  int32_t Month = 1;      // 1..12
  int32_t Day = 1;        // 1..31
  int32_t DayOfWeek = 6;  // 0 Sunday .. 6 Saturday
  int32_t Hour = 0;       // 0..23
  int32_t Minute = 0;
  int32_t Second = 0;
};

// Names and the short and long forms that d, ddddd, dddddd, t and tt stand for (Windows-1252).
struct TDateTimeNames {
  std::array<std::string, 12> ShortMonths, LongMonths;
  std::array<std::string, 7> ShortDays, LongDays;  // from Sunday
  std::string ShortDate, LongDate, ShortTime, LongTime;
  std::string AmString, PmString;
};
// English names; dates month first.
const TDateTimeNames& EnglishDateTimeNames();

constexpr int kDateTimeFormatCount = 28;
// The format of index 0..27; out-of-range indexes give format 0.
std::string_view DateTimeFormatPattern(int index);

std::string FormatDateTime(std::string_view pattern, const TDateTime& t,
                           const TDateTimeNames& names = EnglishDateTimeNames());
std::string FormatDateTimeIndex(int index, const TDateTime& t, const TDateTimeNames& names = EnglishDateTimeNames());

// The local time now, from the clock that is set (the system's by default).
using TDateTimeClock = std::function<TDateTime()>;
TDateTime LocalDateTimeNow();
// Replaces the clock (tests); an empty one restores the system's.
void SetDateTimeClock(TDateTimeClock clock);

}  // namespace qm
