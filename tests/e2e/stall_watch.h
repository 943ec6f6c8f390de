// Stalls of the machine itself while a test plays sound. On each core a
// thread at the audio thread's real-time priority, bound to that core, wakes
// every millisecond and notes each wake-up that came late. On a virtual
// machine a core can be away for tens of milliseconds, real-time or not,
// and the other core knows nothing of it; a dropout that coincides with
// such a stall on either core is the machine's, and one without is the
// program's.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Stall {
    Clock::time_point at;  // when the late wake-up was due
    double ms;             // how late it came
    int core = 0;
  };
  // Later than this is noted. Shorter lateness is routine here, and the
  // least headroom any path keeps is one PipeWire graph cycle (23.2 ms in
  // the harness), so a path with too little buffering still shows damage
  // that no stall explains.
  static constexpr double NOTED_MS = 10.0;

  StallWatch();
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  std::vector<Stall> stalls() const;

 private:
  void run(int core);
  mutable std::mutex mutex_;
  std::vector<Stall> stalls_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Damage to a burst as the recorder heard it.
struct Damage {
  StallWatch::Clock::time_point from;  // when the first bad sample reached the recorder
  double ms = 0.0;                     // samples lost, zeroed or put in, as time
  // Separate damaged stretches in the burst. One stall makes one; a second
  // means something else went wrong too, and nothing excuses that.
  int stretches = 1;
};

// What lies between the program and the recorder on an audio path: how
// long damage takes to reach the recorder after the program's thread was
// held off (the buffering on the way and the recorder's own), the period
// in which the path moves samples, lost or kept as a whole, and the least
// the path holds ahead of the sink's clock where a stall must first empty
// it (a stall of the machine holds off every thread, so a path whose
// server thread must deliver each cycle holds nothing that a stall has to
// outlast). `ahead_ms` is for a sink that keeps time through a stall of
// the machine (PulseAudio's null sink, as a sound card plays on) and
// renders that far ahead of its clock: `held_ms` then counts what it has
// rendered ahead, which a stall of the machine does not find, since the
// server is held too and as the stall ends the sink renders what it missed
// and `ahead_ms` more at once: such a stall must outlast `held_ms` less
// twice `ahead_ms`.
struct PathTiming {
  double latency_ms;
  double period_ms;
  double held_ms = 0.0;
  double ahead_ms = 0.0;
};

// The stall that explains `damage`, if one does. With the stall from
// `begin` to `end` in ms from the damage's first sample, either the
// program was held off: the stall overlaps the damaged stretch within one
// period once the damage is taken back by the path's latency (the recorder
// hears a dropout that much after the stall that caused it),
// `end >= -(latency + period)` and `begin <= damage + period - latency`,
// and it is long enough: a stall first uses up what the path holds, so
// the samples lost, zeroed or put in may be no more than the stall's
// length, less what is held, plus one period. Or, on a path whose sink
// renders ahead, the machine was held off: the stall ends within the
// damaged stretch, give or take `ahead` and a period, and is long enough
// with what a stall of the machine must outlast.
std::optional<StallWatch::Stall> explaining_stall(const std::vector<StallWatch::Stall>& stalls, const Damage& damage,
                                                  PathTiming path);

// Each stall on a line of its own, for a closer look at a failure: how
// long, and, given a moment and its name, how long after it.
struct Since {
  StallWatch::Clock::time_point at;
  std::string what;
};
void print_stalls(const std::vector<StallWatch::Stall>& stalls, const std::optional<Since>& since = {});

// A stall of at least `least_ms` that overlaps `from` to `to`, ends
// included: one long enough to have held a thread off through the work
// it had to do in that stretch.
std::optional<StallWatch::Stall> stall_across(const std::vector<StallWatch::Stall>& stalls, StallWatch::Clock::time_point from,
                                              StallWatch::Clock::time_point to, double least_ms);

// Excuses for damage over one run: at most `allowed`, each only for a stall
// that explains it, none for a burst damaged in more than one stretch, and
// none for a burst whose start was guessed rather than heard (its damage
// cannot be placed in time). Every verdict is a line that
// says what was excused, or why not.
class Excuses {
 public:
  explicit Excuses(int allowed = 1) : left_(allowed) {}
  // True when excused. `verdict` gets the reason either way.
  bool take(const std::vector<StallWatch::Stall>& stalls, const Damage& damage, PathTiming path, bool start_heard,
            std::string& verdict);
  int left() const { return left_; }

 private:
  static std::optional<std::string> unexcusable(const Damage& damage, bool start_heard);
  // Uses up one excuse, if any is left, and says so.
  bool spend(std::string& verdict);
  int left_;
};

}  // namespace e2e
