// Watches the sound server for a change of the default output: another
// device chosen, the one in use gone or back, the server itself stopping or
// starting. SDL 2 sees none of that on its own: its PulseAudio driver reads
// the default only when its audio subsystem starts, and a switch between
// outputs that already exist fires no SDL event.
//
// On Linux it subscribes to the server through libpulse (PulseAudio's own
// interface, which PipeWire's PulseAudio service implements) on a thread of
// its own that sleeps until the server speaks. Elsewhere, or while no
// server answers, `active` is false and the host asks SDL instead.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace audimark {

class OutputWatch {
 public:
  // `on_change` runs on the watch's own thread, once per change of the
  // default output (its name, rate, channels or type), never for the first
  // look; it must not block.
  explicit OutputWatch(std::function<void()> on_change);
  ~OutputWatch();
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  // A server answers and announces changes. Any thread.
  bool active() const;
  // False while a server once reached says that there is no default output,
  // or has gone; true where no server ever answered (SDL then finds what
  // there is on its own). SDL 2.26's PulseAudio driver crashes starting up
  // against a server without a default. Any thread.
  bool may_have_default() const;
  // The default is a sink the server made up because no real one is left.
  bool default_is_dummy() const;
  // The latency the server reports for the default sink when it last
  // looked (Bluetooth headphones add 100 to 300 ms there); 0 where no
  // server answers. Any thread.
  double sink_latency_seconds() const;
  // Until the server has named its default, or turned out not to be there,
  // but no longer than `at_most`. Main thread, at start.
  void wait_for_first_word(std::chrono::milliseconds at_most) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace audimark
