// One generator sample into a device slot, and what a whole buffer gets.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tone/audio_output.h"

namespace audimark {
namespace {

// Checks the float-to-device conversions one sample at a time, then through the buffer callback
// for float, signed and unsigned 16-bit slots. The buffer tests share a helper that runs the real
// callback over a pre-filled buffer, so they cover idle, failed and playing states with the same
// path the device uses.
struct Conversion {
  float x;
  float f32;
  std::int16_t i16;
  std::uint16_t u16;
};

TEST(Conversion, EachTypeFollowsTheTable) {
  const Conversion cases[] = {
      {0.0f, 0.0f, 0, 32767},            // U16 silence is 32767, not 32768
      {0.999999f, 0.999999f, 32766, 65534},
      {-0.999999f, -0.999999f, -32766, 0},
      {1.0f, 1.0f, 32767, 65535},
      {-1.0f, -1.0f, -32767, 0},        // -32768 never occurs
      {1.5f, 1.5f, 32767, 65535},       // F32 is not clamped
      {-7.0f, -7.0f, -32767, 0},
      {0.5f, 0.5f, 16383, 49151},
      {-0.25f, -0.25f, -8191, 24575},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(convert_sample_f32(c.x), c.f32);
    EXPECT_EQ(convert_sample_i16(c.x), c.i16);
    EXPECT_EQ(convert_sample_u16(c.x), c.u16);
  }
}

// The exception leaves the block while the guard is held, so the guard is destroyed during
// unwinding; that is what marks the state failed.
void mark_failed(SharedAudio& shared) {
  try {
    auto held = shared.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
}

template <class Sample>
std::vector<Sample> fill(SharedAudio& shared, std::size_t slots, Sample poison) {
  // A poison unlike silence makes any slot the callback leaves unwritten show up in the
  // comparison.
  std::vector<Sample> buffer(slots, poison);
  on_audio_buffer(shared, std::span<Sample>(buffer));
  return buffer;
}

TEST(AudioBuffer, IdleBuffersAreSilenceOfEachType) {
  SharedAudio shared;
  EXPECT_EQ(fill<float>(shared, 256, 9.0f), std::vector<float>(256, 0.0f));
  EXPECT_EQ(fill<std::int16_t>(shared, 256, 9), std::vector<std::int16_t>(256, 0));
  EXPECT_EQ(fill<std::uint16_t>(shared, 256, 9), std::vector<std::uint16_t>(256, 32767));
}

TEST(AudioBuffer, FailedLockFillsSilenceWithoutTouchingTheGenerator) {
  SharedAudio shared;
  start_tone(shared, 16, 0);
  fill<float>(shared, 3000, 0.0f);  // well into the burst
  mark_failed(shared);
  // The temporary guard ends with this statement, so the fills below can take the lock again.
  const AudioState before = *shared.lock();
  EXPECT_EQ(fill<float>(shared, 256, 9.0f), std::vector<float>(256, 0.0f));
  EXPECT_EQ(fill<std::int16_t>(shared, 256, 9), std::vector<std::int16_t>(256, 0));
  EXPECT_EQ(fill<std::uint16_t>(shared, 256, 9), std::vector<std::uint16_t>(256, 32767));
  const AudioState after = *shared.lock();
  EXPECT_EQ(after.write_index, before.write_index);
  EXPECT_EQ(after.samples_left, before.samples_left);
  EXPECT_EQ(after.history, before.history);
}

TEST(AudioBuffer, SlotsCarryTheGeneratorSamplesConverted) {
  // Each fill advances its generator, so each type needs its own state, started alike.
  SharedAudio a, b, c;
  for (SharedAudio* s : {&a, &b, &c}) start_tone(*s, 16, 0);
  const auto f = fill<float>(a, 30000, 0.0f);
  const auto i = fill<std::int16_t>(b, 30000, 0);
  const auto u = fill<std::uint16_t>(c, 30000, 0);
  for (std::size_t k = 0; k < f.size(); ++k) {
    ASSERT_EQ(i[k], convert_sample_i16(f[k])) << k;
    ASSERT_EQ(u[k], convert_sample_u16(f[k])) << k;
  }
  EXPECT_EQ(a.lock()->history[29999], f[29999]);
}

}  // namespace
}  // namespace audimark
