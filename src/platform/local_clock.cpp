/*
 * Breaks the current time into local calendar fields; tm counts years from 1900 and months from 0.
 */
#include "platform/local_clock.h"

#include <ctime>

namespace audimark {

LocalTime local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

}  // namespace audimark
