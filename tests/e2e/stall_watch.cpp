/*
 * One thread per core sleeps to a deadline each millisecond and records how late it woke, which
 * yields a shared, mutex-guarded list of stalls. Tests take a copy of that list through stalls()
 * and match it against damage measured by the recorder. Excuses::take runs the match: it first
 * rejects damage that cannot be placed or has several stretches, then asks explaining_stall for a
 * cause, and only then spends from a fixed budget.
 */
#include "stall_watch.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "platform/sdl_audio_host.h"

namespace e2e {

// hardware_concurrency() may return 0 when the count is unknown, so at least one thread runs. The
// threads use the mutex, list and stop flag at once, which works because threads_ is declared
// after them.
StallWatch::StallWatch() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned core = 0; core < cores; ++core) threads_.emplace_back([this, core] { run(static_cast<int>(core)); });
}

StallWatch::~StallWatch() {
  stop_ = true;
  for (std::thread& t : threads_) t.join();
}

// A stall enters the list only once its late wake-up has happened, so one still in progress is
// absent from the copy.
std::vector<StallWatch::Stall> StallWatch::stalls() const {
  std::lock_guard<std::mutex> held(mutex_);
  return stalls_;
}

std::optional<StallWatch::Stall> explaining_stall(const std::vector<StallWatch::Stall>& stalls, const Damage& damage,
                                                  PathTiming path) {
  using ms = std::chrono::duration<double, std::milli>;
  std::optional<StallWatch::Stall> best;
  for (const StallWatch::Stall& s : stalls) {
    // Both as times from the damage's start: the stall from `begin` to `end`.
    const double begin = ms(s.at - damage.from).count(), end = begin + s.ms;
    // With latency 55, period 23.2 and nothing held, a 40 ms stall from -60 to -20 explains 46.4
    // ms of damage: -20 >= -78.2, -60 <= 14.6 and 46.4 <= 63.2. Damage of 69.6 ms would be too
    // long for it.
    const bool program_held = end >= -(path.latency_ms + path.period_ms) &&
                              begin <= damage.ms + path.period_ms - path.latency_ms &&
                              damage.ms <= s.ms - path.held_ms + path.period_ms;
    const bool machine_held = path.ahead_ms > 0.0 && end >= -(path.ahead_ms + path.period_ms) &&
                              end <= damage.ms + path.ahead_ms + path.period_ms &&
                              damage.ms <= s.ms - (path.held_ms - 2.0 * path.ahead_ms) + path.period_ms;
    // The longest match wins; on equal length the earlier entry stays.
    if ((program_held || machine_held) && (!best || s.ms > best->ms)) best = s;
  }
  return best;
}

void print_stalls(const std::vector<StallWatch::Stall>& stalls, const std::optional<Since>& since) {
  for (const StallWatch::Stall& s : stalls) {
    std::printf("[ stall    ] core %d was held off %.1f ms", s.core, s.ms);
    if (since)
      std::printf(", %.0f ms after %s", std::chrono::duration<double, std::milli>(s.at - since->at).count(), since->what.c_str());
    std::printf("\n");
  }
}

std::optional<StallWatch::Stall> stall_across(const std::vector<StallWatch::Stall>& stalls, StallWatch::Clock::time_point from,
                                              StallWatch::Clock::time_point to, double least_ms) {
  for (const StallWatch::Stall& s : stalls) {
    const auto end = s.at + std::chrono::duration_cast<StallWatch::Clock::duration>(std::chrono::duration<double, std::milli>(s.ms));
    // Returns the first match in list order, which need not be the earliest or longest, since
    // threads of several cores append to it.
    if (s.ms >= least_ms && s.at <= to && end >= from) return s;
  }
  return std::nullopt;
}

// Why no single cause can excuse `damage`, if that is so.
std::optional<std::string> Excuses::unexcusable(const Damage& damage, bool start_heard) {
  if (!start_heard) return "its start was not heard but guessed, so nothing can be placed against it";
  if (damage.stretches > 1)
    return "damaged in " + std::to_string(damage.stretches) + " separate stretches, which no one cause explains";
  return std::nullopt;
}

bool Excuses::spend(std::string& verdict) {
  if (left_ == 0) {
    verdict += ", but the run's excuses are spent";
    return false;
  }
  --left_;
  std::printf("[ excused  ] %s\n", verdict.c_str());
  return true;
}

bool Excuses::take(const std::vector<StallWatch::Stall>& stalls, const Damage& damage, PathTiming path,
                   bool start_heard, std::string& verdict) {
  if (auto why = unexcusable(damage, start_heard)) {
    verdict = *why;
    return false;
  }
  char line[256];
  const auto stall = explaining_stall(stalls, damage, path);
  if (!stall) {
    std::snprintf(line, sizeof line, "no stall of the machine explains %.1f ms of damage (latency %.1f ms, period %.1f ms, held %.1f ms, "
                  "ahead %.1f ms)",
                  damage.ms, path.latency_ms, path.period_ms, path.held_ms, path.ahead_ms);
    verdict = line;
    return false;
  }
  // Negative when the stall began before the damage was heard.
  const double at_ms = std::chrono::duration<double, std::milli>(stall->at - damage.from).count();
  std::snprintf(line, sizeof line,
                "%.1f ms of damage; core %d of the machine stalled %.1f ms, %+.1f ms from it (latency %.1f ms, period "
                "%.1f ms, held %.1f ms, ahead %.1f ms)",
                damage.ms, stall->core, stall->ms, at_ms, path.latency_ms, path.period_ms, path.held_ms, path.ahead_ms);
  verdict = line;
  return spend(verdict);
}

void StallWatch::run(int core) {
  cpu_set_t on{};
  CPU_ZERO(&on);
  CPU_SET(core, &on);
  const bool bound = pthread_setaffinity_np(pthread_self(), sizeof on, &on) == 0;
  sched_param param{};
  param.sched_priority = audimark::AUDIO_THREAD_RT_PRIORITY;
  // If binding or the priority is refused, the loop still runs but records nothing.
  const bool realtime = bound && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  while (!stop_) {
    // Deadlines advance from the previous deadline, not from the wake-up, so small delays do not
    // add up.
    due.tv_nsec += 1'000'000;
    if (due.tv_nsec >= 1'000'000'000) {
      due.tv_nsec -= 1'000'000'000;
      ++due.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Due at 5.999 s and awake at 6.012 s gives 1000 - 987 = 13 ms.
    const double late_ms = static_cast<double>(now.tv_sec - due.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec - due.tv_nsec) / 1e6;
    // At normal priority lateness says more about the other threads than
    // about the machine: nothing is noted then, so nothing is excused.
    if (late_ms > NOTED_MS && realtime) {
      // steady_clock is CLOCK_MONOTONIC on Linux.
      const Clock::time_point at{std::chrono::seconds(due.tv_sec) + std::chrono::nanoseconds(due.tv_nsec)};
      std::lock_guard<std::mutex> held(mutex_);
      stalls_.push_back({at, late_ms, core});
    }
    // Otherwise a 30 ms stall would leave past deadlines that return at once, 29, 28 and so on ms
    // late, each noted again.
    if (late_ms > 1.0) due = now;  // one note per stall, not one per missed tick
  }
}

}  // namespace e2e
