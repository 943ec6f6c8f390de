// Watches the sound server for a change of the default output: another
// device chosen, the one in use gone or back, the server itself stopping or
// starting. SDL 2 sees none of that on its own: its PulseAudio driver reads
// the default only when its audio subsystem starts, and a switch between
// outputs that already exist fires no SDL event.
//
// On Linux it subscribes to the server through libpulse (PulseAudio's own
// interface, which PipeWire's PulseAudio service implements) on a thread of
// its own that sleeps until the server speaks. Elsewhere, or without a
// server to ask, it is inert and `active` is false.
#pragma once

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

  bool active() const;
  // False once the server has said that there is no default output (or has
  // gone); true otherwise, including before it has said anything. SDL
  // 2.26's PulseAudio driver crashes starting up without one. Any thread.
  bool may_have_default() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace audimark
