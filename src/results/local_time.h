// A date and time on the listener's own clock, to the minute, as the copied
// table carries it; and how long ago one was. The results layer reads no
// clock: the shell hands the time in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace audimark {

struct LocalTime {
  int year = 2000;
  int month = 1;   // 1-12
  int day = 1;     // 1-31, as the month has them
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  bool operator==(const LocalTime&) const = default;
};

// "2026-12-16 09:15", as the table writes it.
std::string local_time_text(const LocalTime& time);
// Reads exactly that form, a real date of the years 2000 to 9999; nothing
// for anything else.
std::optional<LocalTime> read_local_time(std::string_view text);

// Minutes from `earlier` to `later` (negative when `earlier` is later), on
// the calendar alone: a change of the clock in between (summer time, a
// journey) is not seen.
std::int64_t minutes_between(const LocalTime& earlier, const LocalTime& later);

// How long ago, from minutes: "just now", "5 minutes ago", "3 hours ago",
// "12 days ago"; a time ahead of now says so.
std::string age_words(std::int64_t minutes_ago);

}  // namespace audimark
