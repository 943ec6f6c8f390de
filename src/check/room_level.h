// What the microphone hears of the room during a guided check, as one level
// per block of 10 ms, measured outside a band around the tone in progress so
// that the tone leaking from the headphones does not count. Only the level
// leaves the meter; no sample is kept beyond the filters' own state.
//
// The meter and the ring run on the capture thread (the meter only there):
// fixed state, no allocation, no lock, no wait. The main thread reads the
// ring and sets the band through the channel's atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace audimark {

inline constexpr double ROOM_BLOCK_SECONDS = 0.01;
// The level of a block of digital silence, dB below full scale.
inline constexpr float ROOM_SILENCE_DB = -140.0f;
// Rates the meter accepts from an input; anything else is refused.
inline constexpr std::uint32_t ROOM_LEAST_RATE_HZ = 8000;
inline constexpr std::uint32_t ROOM_MOST_RATE_HZ = 384000;

// Seconds on a steady clock that both threads read: blocks carry it.
double room_clock_seconds();

// One block's level.
struct RoomBlock {
  float level_db = ROOM_SILENCE_DB;  // mean square outside the band, as dB of a full-scale sine's
  double ends_at = 0.0;              // seconds on the capture side's steady clock
};

// When each captured sample was made, from its count. A capture callback
// runs once the input hands over a chunk (PulseAudio hands 200 ms at once)
// and the thread gets a core, so its arrival says only that its samples
// were made by then; the samples' count spaces them exactly. The count is
// anchored where the newest sample came soonest over the last 2 to 4 s, so
// that the anchor follows a clock that drifts, or an input that dropped
// samples, within seconds. Capture thread: no allocation, no wait.
class CaptureClock {
 public:
  static constexpr double WINDOW_SECONDS = 2.0;
  explicit CaptureClock(std::uint32_t rate_hz) : rate_hz_(rate_hz) {}
  // `frames` more samples came in a callback at `arrived`: when the last ended.
  double take(std::size_t frames, double arrived);

 private:
  double seconds(std::uint64_t frames) const { return static_cast<double>(frames) / rate_hz_; }
  std::uint32_t rate_hz_;
  std::uint64_t frames_ = 0, window_from_ = 0;
  // The least of arrival less the samples' time, in this window and the last.
  double soonest_ = 0.0, soonest_before_ = 0.0;
  bool started_ = false;
};

// Single producer (the capture thread), single consumer (the main thread);
// neither ever waits. When the main thread falls behind by the whole ring,
// new blocks are dropped.
class RoomBlockRing {
 public:
  static constexpr std::size_t SIZE = 1024;  // 10 s of blocks
  bool push(const RoomBlock& block);          // capture thread
  std::optional<RoomBlock> pop();             // main thread

 private:
  std::array<RoomBlock, SIZE> blocks_{};
  std::atomic<std::size_t> written_{0};  // Writer: capture thread. Reader: main thread.
  std::atomic<std::size_t> read_{0};     // Writer: main thread. Reader: capture thread.
};

// What the capture thread and the main thread share while the room is listened to.
struct RoomChannel {
  RoomBlockRing blocks;
  // The tone frequency whose band is left out, 0 for none. Writer: main thread. Reader: capture thread.
  std::atomic<std::int32_t> left_out_hz{0};
  // The input went away. Writer: capture side. Reader: main thread.
  std::atomic<bool> lost{false};
};

// A second-order section, in doubles: low cut-offs at high rates need them.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double run(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Below the band: an 8th-order Butterworth low-pass an octave under the
// tone; above it: the same high-pass an octave over it; before both, a notch
// on the tone and a 40 Hz high-pass that takes out a microphone's DC and
// handling thumps. A presentation's own tone comes out at least 49 dB down
// from 125 Hz up, 75 dB from 500 Hz up (its 25 ms rises included).
class RoomMeter {
 public:
  static constexpr int SECTIONS = 4;  // per side
  explicit RoomMeter(std::uint32_t rate_hz);
  // The band to leave out from the next sample on; 0 leaves nothing out.
  void leave_out(std::int32_t tone_hz);
  // Feeds samples that ended at `now` (seconds); `on_block` gets each
  // finished block. Samples that are not finite count as silence, others
  // are clipped to full scale.
  template <class OnBlock>
  void feed(std::span<const float> samples, double now, OnBlock&& on_block) {
    for (std::size_t k = 0; k < samples.size(); ++k) {
      energy_ += square_out(samples[k]);
      if (++count_ < block_frames_) continue;
      const double ends_at = now - static_cast<double>(samples.size() - 1 - k) / rate_hz_;
      on_block(RoomBlock{level_of(energy_ / block_frames_), ends_at});
      energy_ = 0.0;
      count_ = 0;
    }
  }
  std::uint32_t rate_hz() const { return rate_hz_; }

 private:
  double square_out(float sample);
  static float level_of(double mean_square);

  std::uint32_t rate_hz_;
  std::uint32_t block_frames_;
  std::int32_t tone_hz_ = -1;
  Biquad dc_, notch_;
  std::array<Biquad, SECTIONS> low_{}, high_{};
  bool use_low_ = false, use_high_ = false;
  double energy_ = 0.0;
  std::uint32_t count_ = 0;
};

// An open input that feeds a channel until it is destroyed, which stops its
// callbacks. Main thread.
class RoomInput {
 public:
  virtual ~RoomInput() = default;
};

// Opens the default input, feeding `channel`; why not, when it cannot.
using RoomOpened = std::variant<std::unique_ptr<RoomInput>, std::string>;
class RoomInputs {
 public:
  virtual ~RoomInputs() = default;
  virtual RoomOpened open(std::shared_ptr<RoomChannel> channel) = 0;
};

}  // namespace audimark
