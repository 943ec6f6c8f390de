// Stalls of the machine itself while a test plays sound. A thread at the
// audio thread's real-time priority wakes every millisecond and notes each
// wake-up that came late. On a virtual machine a core can be away for tens
// of milliseconds, real-time or not; a dropout that coincides with such a
// stall is the machine's, and one without is the program's.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace e2e {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Stall {
    Clock::time_point at;  // when the late wake-up was due
    double ms;             // how late it came
  };
  // Later than this is noted: about one PipeWire graph cycle here (512
  // frames, 11.6 ms), the least headroom any audio path keeps, so a path
  // with too little buffering still shows damage that no stall explains.
  static constexpr double NOTED_MS = 10.0;

  StallWatch();
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // How far before damage a stall may have begun and still be its cause:
  // a buffer runs dry some tens of milliseconds after its filler stops.
  static constexpr std::chrono::milliseconds LOOKBACK{250};

  std::vector<Stall> stalls() const;
  // The longest stall that may excuse damage whose first bad sample reached
  // the recorder at `heard`, or 0: one that began within LOOKBACK before it.
  // A stall after the damage cannot have caused it; `heard` is later than
  // the server's own moment only by the recorder's latency.
  double excusing(Clock::time_point heard) const;

 private:
  void run();
  mutable std::mutex mutex_;
  std::vector<Stall> stalls_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace e2e
