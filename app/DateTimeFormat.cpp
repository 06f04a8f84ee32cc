/*
 * Turns a date and time into text by walking a pattern of format letters, and supplies the current
 * local time. Format does the work: it takes one run of equal letters at a time, appends the
 * matching field and calls itself for the letters that stand for the short and long forms in the
 * names. The public functions pick a pattern from the table or start that walk at depth 0. The
 * clock is shared by the whole program, and neither setting nor reading it takes a lock.
 */
#include "app/DateTimeFormat.h"

#include <cctype>
#include <ctime>

namespace qm {

namespace {

// An entry's position is its format index, so reordering changes what an index gives. Entry 0 also
// serves the indexes out of range.
constexpr std::array<std::string_view, kDateTimeFormatCount> kFormats = {
    "dd/mm/yy",
    "dd/mm/yyyy",
    "ddd, dd mmmm yyyy",
    "dddd, dd mmmm yyyy",
    "dddddd",
    "dd mmmm, yyyy",
    "mmmm dd, yyyy",
    "dd-mmm-yy",
    "mmmm, yy",
    "mmm-yy",
    "ddddd t",
    "c",
    "dddddd t",
    "dddddd tt",
    "dd-mmm-yy t",
    "dd-mmm-yy tt",
    "dddddd hh:mm AM/PM",
    "dddddd hh:mm:ss AM/PM",
    "dd-mmm-yy hh:mm AM/PM",
    "dd-mmm-yy hh:mm:ss AM/PM",
    "dddd, dd mmmm yyyy hh:mm",
    "dddd, dd mmmm yyyy hh:mm AM/PM",
    "dddd, dd mmmm yyyy hh:mm:ss",
    "dddd, dd mmmm yyyy hh:mm:ss AM/PM",
    "hh:mm AM/PM",
    "hh:mm:ss AM/PM",
    "t",
    "tt",
};

TDateTimeClock& Clock() {
  static TDateTimeClock clock;
  return clock;
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// i must not be past the end of s, as the unsigned subtraction would wrap round.
bool MatchesAt(std::string_view s, size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (Upper(s[i + k]) != Upper(word[k])) return false;
  return true;
}

bool HasDesignator(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i)
    if (MatchesAt(pattern, i, "am/pm") || MatchesAt(pattern, i, "a/p") || MatchesAt(pattern, i, "ampm")) return true;
  return false;
}

void Number(std::string& out, int32_t value, bool twoDigits) {
  if (twoDigits && value >= 0 && value < 10) out += '0';
  out += std::to_string(value);
}

void Format(std::string& out, std::string_view pattern, const TDateTime& t, const TDateTimeNames& names, int depth) {
  // The caller's pattern runs at depth 0, the forms from the names at 1 and 2. Without this stop a
  // short date that holds "ddddd" would call itself endlessly.
  if (depth > 2) return;  // the short and long forms are not written in terms of each other
  // The designator may come after the hour it changes, as in "h:mm ampm", so the pattern is
  // searched before the walk.
  const bool twelve = HasDesignator(pattern);
  const bool pm = t.Hour >= 12;
  char last = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      // An unclosed quote takes the rest of the pattern.
      const size_t end = pattern.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? pattern.size() : end;
      out.append(pattern.substr(i + 1, stop - i - 1));
      i = stop + 1;
      continue;
    }
    char u = Upper(c);
    if (u >= 'A' && u <= 'Z') {
      // "m" right after an hour letter is the minute.
      if (u == 'M' && last == 'H') u = 'N';
      // Other characters leave last alone, so the colon in "hh:mm" does not part the hour from its
      // minute. After that last is N, and a further "m" is the month again.
      last = u;
    }
    // The run is counted by the pattern's own letter, as u may have become N by now. The cases cap
    // it, and what is left over starts a new field: seven "d" give the long date and then the day.
    size_t run = 1;
    while (i + run < pattern.size() && Upper(pattern[i + run]) == Upper(c)) ++run;
    switch (u) {
      case 'Y':
        run = run <= 2 ? run : std::min<size_t>(run, 4);
        // For 2024, one or two letters give 24, three or four the whole year.
        if (run <= 2)
          Number(out, t.Year % 100, true);
        else
          out += std::to_string(t.Year);
        break;
      case 'M':
        run = std::min<size_t>(run, 4);
        if (run <= 2)
          Number(out, t.Month, run == 2);
        else
          out += (run == 3 ? names.ShortMonths : names.LongMonths)[static_cast<size_t>((t.Month + 11) % 12)];
        break;
      case 'D':
        run = std::min<size_t>(run, 6);
        if (run <= 2)
          Number(out, t.Day, run == 2);
        else if (run <= 4)
          out += (run == 3 ? names.ShortDays : names.LongDays)[static_cast<size_t>(((t.DayOfWeek % 7) + 7) % 7)];
        else
          Format(out, run == 5 ? names.ShortDate : names.LongDate, t, names, depth + 1);
        break;
      case 'H': {
        run = std::min<size_t>(run, 2);
        int32_t h = t.Hour;
        if (twelve) {
          // Hours 0 and 12 both show as 12, and 15 shows as 3.
          h %= 12;
          if (h == 0) h = 12;
        }
        Number(out, h, run == 2);
        break;
      }
      case 'N':
        run = std::min<size_t>(run, 2);
        Number(out, t.Minute, run == 2);
        break;
      case 'S':
        run = std::min<size_t>(run, 2);
        Number(out, t.Second, run == 2);
        break;
      case 'T':
        run = std::min<size_t>(run, 2);
        Format(out, run == 1 ? names.ShortTime : names.LongTime, t, names, depth + 1);
        break;
      case 'C':
        run = 1;
        Format(out, names.ShortDate, t, names, depth + 1);
        // At exactly midnight the date stands alone.
        if (t.Hour || t.Minute || t.Second) {
          out += ' ';
          Format(out, names.LongTime, t, names, depth + 1);
        }
        break;
      case 'A':
        run = 1;
        // The designator is written in the case the pattern gives it.
        if (MatchesAt(pattern, i, "am/pm")) {
          // The second half starts three characters in, so at 15:00 "AM/PM" gives PM and "am/pm"
          // gives pm.
          out.append(pattern.substr(pm ? i + 3 : i, 2));
          run = 5;
        } else if (MatchesAt(pattern, i, "a/p")) {
          out += pattern[pm ? i + 2 : i];
          run = 3;
        } else if (MatchesAt(pattern, i, "ampm")) {
          out += pm ? names.PmString : names.AmString;
          run = 4;
        } else {
          out += c;
        }
        break;
      default:
        run = 1;
        out += c;
    }
    i += run;
  }
}

}  // namespace

const TDateTimeNames& EnglishDateTimeNames() {
  static const TDateTimeNames names{
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
       "December"},
      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      "m/d/yyyy",
      "dddd, mmmm d, yyyy",
      "h:mm ampm",
      "h:mm:ss ampm",
      "AM",
      "PM"};
  return names;
}

std::string_view DateTimeFormatPattern(int index) {
  return kFormats[static_cast<size_t>(index >= 0 && index < kDateTimeFormatCount ? index : 0)];
}

std::string FormatDateTime(std::string_view pattern, const TDateTime& t, const TDateTimeNames& names) {
  std::string out;
  Format(out, pattern, t, names, 0);
  return out;
}

std::string FormatDateTimeIndex(int index, const TDateTime& t, const TDateTimeNames& names) {
  return FormatDateTime(DateTimeFormatPattern(index), t, names);
}

TDateTime LocalDateTimeNow() {
  if (Clock()) return Clock()();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  TDateTime t;
  // The C library counts years from 1900 and months from 0; its weekday already has Sunday as 0.
  t.Year = tm.tm_year + 1900;
  t.Month = tm.tm_mon + 1;
  t.Day = tm.tm_mday;
  t.DayOfWeek = tm.tm_wday;
  t.Hour = tm.tm_hour;
  t.Minute = tm.tm_min;
  t.Second = tm.tm_sec;
  return t;
}

void SetDateTimeClock(TDateTimeClock clock) { Clock() = std::move(clock); }

}  // namespace qm
