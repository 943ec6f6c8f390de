// Contention on the state's lock, as the running program has it: an
// audio-like thread at real-time priority (as SDL runs its audio thread)
// fills a 256-slot buffer every 5.8 ms while a window-like thread takes the
// monitor's snapshot every frame and starts a burst several times a second,
// and one busy thread per core stands in for the software renderer. Reports
// how long the audio thread waited for the lock, as a histogram with its
// maximum, and how long it then held it.
//
// Usage: audimark_stress [seconds]   (default 60)
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "gui/waveform_monitor.h"
#include "tone/audio_output.h"
#include "tone/audio_state.h"

using namespace audimark;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::array<double, 11> EDGES_US = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 5000};

struct Histogram {
  std::array<long, EDGES_US.size() + 1> counts{};
  double max_us = 0, total_us = 0;
  long n = 0;
  void add(double us) {
    std::size_t b = 0;
    while (b < EDGES_US.size() && us >= EDGES_US[b]) ++b;
    ++counts[b];
    max_us = std::max(max_us, us);
    total_us += us;
    ++n;
  }
  void print(const char* title) const {
    std::printf("%s: %ld buffers, mean %.2f us, max %.2f us\n", title, n, n ? total_us / n : 0.0, max_us);
    for (std::size_t b = 0; b < counts.size(); ++b) {
      if (b < EDGES_US.size())
        std::printf("  < %6.0f us  %8ld\n", EDGES_US[b], counts[b]);
      else
        std::printf("  >=%6.0f us  %8ld\n", EDGES_US.back(), counts[b]);
    }
  }
};

double us_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  SharedAudio shared;
  std::atomic<bool> stop{false};
  Histogram wait, hold;

  // Busy threads at normal priority, as llvmpipe's are while it draws.
  std::vector<std::thread> load;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
    load.emplace_back([&] {
      volatile double x = 1.0;
      while (!stop.load(std::memory_order_relaxed))
        for (int k = 0; k < 100000; ++k) x = x * 1.0000001;
    });

  // The audio thread: the callback's own steps, timed around the lock.
  bool realtime = false;
  std::thread audio([&] {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    realtime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    std::vector<float> buffer(256);
    auto next = Clock::now();
    const auto period = std::chrono::microseconds(5805);
    while (!stop.load(std::memory_order_relaxed)) {
      next += period;
      std::this_thread::sleep_until(next);
      const auto t0 = Clock::now();
      auto state = shared.lock();
      const auto t1 = Clock::now();
      if (!state.failed())
        for (float& slot : buffer) slot = convert_sample_f32(state->next_sample());
      const auto t2 = Clock::now();
      wait.add(us_between(t0, t1));
      hold.add(us_between(t1, t2));
    }
  });

  // The window thread: the monitor's three spells every 33 ms, a new burst
  // every 200 ms, each at a new frequency and level.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto frame = Clock::now();
  for (int f = 0; Clock::now() < end; ++f) {
    auto snap = take_monitor_snapshot(shared);
    double window = 0.5;
    {
      auto state = shared.lock();
      if (!state.failed()) window = state->window_seconds;
    }
    if (f % 30 == 0) {
      auto state = shared.lock();
      state->window_seconds = window == 0.5 ? 2.0 : 0.5;
    }
    if (f % 6 == 0) start_tone(shared, static_cast<std::size_t>(f / 6) % FREQUENCY_COUNT, (f / 6) % 121);
    frame += std::chrono::milliseconds(33);
    std::this_thread::sleep_until(frame);
  }
  stop = true;
  audio.join();
  for (auto& t : load) t.join();

  std::printf("stress run of %.0f s, audio thread %s, %zu busy threads\n", seconds,
              realtime ? "at real-time priority (SCHED_RR)" : "at normal priority (real-time refused)", load.size());
  wait.print("audio thread's wait for the lock");
  hold.print("audio thread's hold of the lock (the callback's own work)");
  std::printf("budget: lock wait <= 200 us at the maximum; ratio %.3f\n", wait.max_us / 200.0);
  return 0;
}
