/*
 * Writes, reads and subtracts calendar times, and puts a difference into words. The reader accepts
 * only the fixed-width form the writer produces, and checks the date against the calendar.
 * Differences come from turning both times into minutes since 1970, so month ends and leap years
 * need no handling of their own.
 */
#include "results/local_time.h"

#include <cstdio>

namespace audimark {

namespace {

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the array.
int days_in_month(int year, int month) {
  constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : DAYS[month - 1];
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar
// (Howard Hinnant's days_from_civil).
std::int64_t days_from_civil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<std::int64_t>(y - era * 400);
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 becomes year 1969, era 4, day 135080 of the era: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

std::int64_t minutes_of(const LocalTime& t) {
  return (days_from_civil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute;
}

// `count` digits at `at`, as a number; -1 when any is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  // The caller makes sure that the text reaches to `at + count`.
  int value = 0;
  for (std::size_t k = at; k < at + count; ++k) {
    if (text[k] < '0' || text[k] > '9') return -1;
    value = value * 10 + (text[k] - '0');
  }
  return value;
}

std::string counted(std::int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

std::string local_time_text(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

std::optional<LocalTime> read_local_time(std::string_view text) {
  // YYYY-MM-DD HH:MM
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
  const LocalTime t{digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2), digits(text, 11, 2),
                    digits(text, 14, 2)};
  // A field with a non-digit is -1 and fails its lower bound. The day's upper limit is tested
  // last, once the month is known to be a valid index.
  if (t.year < 2000 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.day > days_in_month(t.year, t.month))
    return std::nullopt;
  return t;
}

std::int64_t minutes_between(const LocalTime& earlier, const LocalTime& later) {
  // From 09:15 to 08:00 the next day is 1440 - 75 = 1365 minutes.
  return minutes_of(later) - minutes_of(earlier);
}

std::string age_words(std::int64_t minutes) {
  constexpr std::int64_t HOUR = 60, DAY = 24 * HOUR;
  if (minutes < 0) {
    const std::int64_t ahead = -minutes;
    const std::string by = ahead < HOUR ? counted(ahead, "minute") : ahead < 2 * DAY ? counted(ahead / HOUR, "hour")
                                                                                     : counted(ahead / DAY, "day");
    return "dated " + by + " ahead of this computer's clock";
  }
  if (minutes < 1) return "just now";
  if (minutes < HOUR) return counted(minutes, "minute") + " ago";
  // Hours run up to two days and the division rounds down: 119 minutes is "1 hour ago", 2879 is
  // "47 hours ago", 2880 is "2 days ago".
  if (minutes < 2 * DAY) return counted(minutes / HOUR, "hour") + " ago";
  return counted(minutes / DAY, "day") + " ago";
}

}  // namespace audimark
