#include "stall_watch.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

#include "platform/sdl_audio_host.h"

namespace e2e {

StallWatch::StallWatch() : thread_([this] { run(); }) {}

StallWatch::~StallWatch() {
  stop_ = true;
  thread_.join();
}

std::vector<StallWatch::Stall> StallWatch::stalls() const {
  std::lock_guard<std::mutex> held(mutex_);
  return stalls_;
}

double StallWatch::excusing(Clock::time_point heard) const {
  double longest = 0.0;
  for (const Stall& s : stalls())
    if (s.at >= heard - LOOKBACK && s.at <= heard) longest = std::max(longest, s.ms);
  return longest;
}

void StallWatch::run() {
  sched_param param{};
  param.sched_priority = audimark::AUDIO_THREAD_RT_PRIORITY;
  const bool realtime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  while (!stop_) {
    due.tv_nsec += 1'000'000;
    if (due.tv_nsec >= 1'000'000'000) {
      due.tv_nsec -= 1'000'000'000;
      ++due.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double late_ms = static_cast<double>(now.tv_sec - due.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec - due.tv_nsec) / 1e6;
    // At normal priority lateness says more about the other threads than
    // about the machine: nothing is noted then, so nothing is excused.
    if (late_ms > NOTED_MS && realtime) {
      // steady_clock is CLOCK_MONOTONIC on Linux.
      const Clock::time_point at{std::chrono::seconds(due.tv_sec) + std::chrono::nanoseconds(due.tv_nsec)};
      std::lock_guard<std::mutex> held(mutex_);
      stalls_.push_back({at, late_ms});
    }
    if (late_ms > 1.0) due = now;  // one note per stall, not one per missed tick
  }
}

}  // namespace e2e
