/*
 * Turns captured samples into timed block levels and carries them between threads. Each sample
 * passes a DC cut and a notch, then a low-pass and a high-pass either side of the tone; their
 * squared outputs add up to a block's energy, which becomes decibels. A separate clock dates the
 * samples from their running count, and a lock-free ring hands finished blocks to the reader.
 */
#include "check/room_level.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace audimark {

double room_clock_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CaptureClock::take(std::size_t frames, double arrived) {
  frames_ += frames;
  // A late callback only raises this offset, so the least one is nearest the truth. At 48 kHz,
  // 9600 frames arriving at 10.25 s give 10.05; 9600 more at 10.42 s give 10.02, so the last
  // sample ended at 10.42 s.
  const double offset = arrived - seconds(frames_);
  if (!started_) {
    soonest_ = soonest_before_ = offset;
    started_ = true;
  } else if (seconds(frames_ - window_from_) >= WINDOW_SECONDS) {
    // Keeping the previous window's least means a fresh window that opens on a late callback does
    // not shift the times.
    soonest_before_ = soonest_;
    soonest_ = offset;
    window_from_ = frames_;
  }
  soonest_ = std::min(soonest_, offset);
  return std::min(soonest_, soonest_before_) + seconds(frames_);
}

bool RoomBlockRing::push(const RoomBlock& block) {
  const std::size_t w = written_.load(std::memory_order_relaxed);
  // Both counters only grow, so their difference is the fill. The acquire makes sure the reader
  // has finished copying a slot before it is overwritten.
  if (w - read_.load(std::memory_order_acquire) >= SIZE) return false;
  blocks_[w % SIZE] = block;
  written_.store(w + 1, std::memory_order_release);
  return true;
}

std::optional<RoomBlock> RoomBlockRing::pop() {
  const std::size_t r = read_.load(std::memory_order_relaxed);
  if (r == written_.load(std::memory_order_acquire)) return std::nullopt;
  const RoomBlock block = blocks_[r % SIZE];
  read_.store(r + 1, std::memory_order_release);
  return block;
}

namespace {

enum class Kind { LowPass, HighPass, Notch };

// The audio EQ cookbook's sections (R. Bristow-Johnson).
Biquad section(Kind kind, double hz, double rate_hz, double q) {
  const double w = 2.0 * std::numbers::pi * hz / rate_hz, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  Biquad s;
  switch (kind) {
    case Kind::LowPass: s.b0 = (1.0 - c) / 2.0, s.b1 = 1.0 - c, s.b2 = (1.0 - c) / 2.0; break;
    case Kind::HighPass: s.b0 = (1.0 + c) / 2.0, s.b1 = -(1.0 + c), s.b2 = (1.0 + c) / 2.0; break;
    case Kind::Notch: s.b0 = 1.0, s.b1 = -2.0 * c, s.b2 = 1.0; break;
  }
  s.b0 /= a0, s.b1 /= a0, s.b2 /= a0;
  s.a1 = -2.0 * c / a0;
  s.a2 = (1.0 - alpha) / a0;
  return s;
}

// The Butterworth response as cascaded sections: Q_k = 1 / (2 cos((2k - 1) pi / 4n)).
template <std::size_t N>
void butterworth(std::array<Biquad, N>& sections, Kind kind, double hz, double rate_hz) {
  // For four sections the Qs are about 0.51, 0.60, 0.90 and 2.56.
  for (std::size_t k = 0; k < N; ++k)
    sections[k] = section(kind, hz, rate_hz, 1.0 / (2.0 * std::cos((2.0 * k + 1.0) * std::numbers::pi / (4.0 * N))));
}

constexpr double DC_CUT_HZ = 40.0;
// No low-pass this close to the DC cut, no high-pass this close to the top.
constexpr double LEAST_LOW_PASS_HZ = 60.0;
constexpr double MOST_HIGH_PASS_SHARE = 0.45;
constexpr double NOTCH_Q = 0.7;

}  // namespace

RoomMeter::RoomMeter(std::uint32_t rate_hz)
    : rate_hz_(std::clamp(rate_hz, ROOM_LEAST_RATE_HZ, ROOM_MOST_RATE_HZ)),
      block_frames_(static_cast<std::uint32_t>(std::lround(rate_hz_ * ROOM_BLOCK_SECONDS))) {
  // The stored tone starts at -1, so this 0 passes the early return and sets up the DC cut.
  leave_out(0);
}

void RoomMeter::leave_out(std::int32_t tone_hz) {
  if (tone_hz == tone_hz_) return;
  tone_hz_ = tone_hz;
  const double rate = rate_hz_;
  dc_ = section(Kind::HighPass, DC_CUT_HZ, rate, std::numbers::sqrt2 / 2.0);
  notch_ = Biquad{};
  use_low_ = use_high_ = false;
  // A tone the input cannot carry leaves nothing out.
  if (tone_hz <= 0 || tone_hz >= MOST_HIGH_PASS_SHARE * rate) return;
  notch_ = section(Kind::Notch, tone_hz, rate, NOTCH_Q);
  // At 48 kHz, 125 Hz gets both sides, 12000 Hz only the low-pass.
  use_low_ = tone_hz / 2.0 > LEAST_LOW_PASS_HZ;
  use_high_ = tone_hz * 2.0 < MOST_HIGH_PASS_SHARE * rate;
  if (use_low_) butterworth(low_, Kind::LowPass, tone_hz / 2.0, rate);
  if (use_high_) butterworth(high_, Kind::HighPass, tone_hz * 2.0, rate);
}

double RoomMeter::square_out(float sample) {
  // A NaN let through would stay in the filters' state and spoil every later block.
  const double x = notch_.run(dc_.run(std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f));
  if (!use_low_ && !use_high_) return x * x;
  double e = 0.0;
  if (use_low_) {
    double y = x;
    for (Biquad& s : low_) y = s.run(y);
    // Energies are added, not samples, so the two sides cannot cancel each other.
    e += y * y;
  }
  if (use_high_) {
    double y = x;
    for (Biquad& s : high_) y = s.run(y);
    e += y * y;
  }
  return e;
}

float RoomMeter::level_of(double mean_square) {
  // A full-scale sine's mean square is 1/2: it reads 0 dB.
  const double db = 10.0 * std::log10(2.0 * mean_square);
  // A zero mean square gives minus infinity, which becomes the silence level.
  return std::isfinite(db) ? static_cast<float>(std::max(db, static_cast<double>(ROOM_SILENCE_DB))) : ROOM_SILENCE_DB;
}

}  // namespace audimark
