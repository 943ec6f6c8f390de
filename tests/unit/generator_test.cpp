// The burst generator and the shared state's lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tone/audio_state.h"

namespace audimark {
namespace {

double ramp(double position) { return std::pow(10.0, ((position / 22050.0) * 160.0 - 160.0) / 20.0); }

void mark_failed(SharedAudio& shared) {
  try {
    auto held = shared.lock();
    throw std::runtime_error("fault while the lock is held");
  } catch (const std::runtime_error&) {
  }
}

// Calls next_sample until samples_left equals `target`.
void run_until(AudioState& s, std::uint64_t target) {
  while (s.samples_left != target) s.next_sample();
}

TEST(Generator, FreshStateIsSilentAndRecordsZerosFromSlotZero) {
  SharedAudio shared;
  auto s = shared.lock();
  EXPECT_EQ(s->frequency_hz, 20);
  EXPECT_EQ(s->amplitude, 1.0);
  EXPECT_EQ(s->window_seconds, 0.5);
  ASSERT_EQ(s->history.size(), HISTORY_LEN);
  s->history[0] = s->history[1] = 0.5f;  // so the zeros are seen being written
  EXPECT_EQ(s->next_sample(), 0.0f);
  EXPECT_EQ(s->next_sample(), 0.0f);
  EXPECT_EQ(s->history[0], 0.0f);
  EXPECT_EQ(s->history[1], 0.0f);
  EXPECT_EQ(s->write_index, 2u);
  EXPECT_TRUE(s->finished);
  EXPECT_EQ(s->phase, 0.0);
}

// Each landmark of one burst: the sample produced when samples_left has the
// given value must equal gain * amplitude * 0.999999 * sin(phase before the step).
struct Landmark {
  const char* name;
  std::uint64_t samples_left;
  double gain;
};

TEST(Generator, BurstLandmarksHaveTheirExactGain) {
  const Landmark landmarks[] = {
      {"second sample of the fade-in", 132299, ramp(1)},
      {"fade-in halfway, -80 dB", 132300 - 11025, 1e-4},
      {"last fade-in sample, just below 1", 110251, ramp(22049)},
      {"first plateau sample", 110250, 1.0},
      {"last plateau sample", 22051, 1.0},
      {"first fade-out sample", 22050, 1.0},
      {"second fade-out sample", 22049, ramp(22049)},
      {"last sample of the burst", 1, ramp(1)},
  };
  SharedAudio shared;
  start_tone(shared, 16, 39);
  auto s = shared.lock();
  EXPECT_EQ(s->frequency_hz, 1000);
  EXPECT_EQ(s->amplitude, std::pow(10.0, -39.0 / 20.0));
  EXPECT_EQ(s->next_sample(), 0.0f) << "the first sample is sin(0)";
  EXPECT_EQ(s->history[0], 0.0f);
  for (const Landmark& l : landmarks) {
    run_until(*s, l.samples_left);
    const double phase = s->phase;
    const float expected = static_cast<float>((l.gain * (s->amplitude * 0.999999)) * std::sin(phase));
    const std::size_t slot = s->write_index;
    const float got = s->next_sample();
    if (l.gain == 1.0)
      EXPECT_EQ(got, expected) << l.name;
    else
      EXPECT_NEAR(got, expected, std::fabs(expected) * 1e-6 + 1e-12) << l.name;
    EXPECT_EQ(s->history[slot], got) << l.name;
  }
  EXPECT_TRUE(s->finished) << "set by the call that produces the last sample";
  EXPECT_EQ(s->samples_left, 0u);
  const double phase = s->phase;
  EXPECT_EQ(s->next_sample(), 0.0f) << "the 132 301st call is idle";
  EXPECT_EQ(s->phase, phase);
}

TEST(Generator, BurstIsExactly132300SamplesAndFinishesOnTheLast) {
  SharedAudio shared;
  start_tone(shared, 32, 0);
  auto s = shared.lock();
  std::uint64_t produced = 0;
  float loudest = 0.0f;
  while (!s->finished) {
    loudest = std::max(loudest, std::fabs(s->next_sample()));
    ++produced;
  }
  EXPECT_EQ(produced, TONE_SAMPLES);
  EXPECT_LE(loudest, 0.999999f) << "a full-scale tone never reaches 1.0";
  EXPECT_GT(loudest, 0.9999f);
  EXPECT_EQ(s->write_index, TONE_SAMPLES % HISTORY_LEN);
}

TEST(Generator, PhaseStaysBelowTwoPiAtTheHighestFrequency) {
  SharedAudio shared;
  start_tone(shared, 32, 0);
  auto s = shared.lock();
  for (int i = 0; i < 10000; ++i) {
    s->next_sample();
    ASSERT_GE(s->phase, 0.0);
    ASSERT_LT(s->phase, 6.283185307179586);
  }
}

TEST(Generator, HistoryWrapsAndKeepsRecordingSilence) {
  SharedAudio shared;
  start_tone(shared, 10, 0);
  auto s = shared.lock();
  for (std::size_t i = 0; i < HISTORY_LEN - 1; ++i) s->next_sample();
  EXPECT_EQ(s->write_index, HISTORY_LEN - 1);
  s->next_sample();
  EXPECT_EQ(s->write_index, 0u);
  const float overwritten = s->history[0];
  s->next_sample();
  EXPECT_NE(s->history[0], overwritten);
  EXPECT_EQ(s->write_index, 1u);

  run_until(*s, 0);
  for (std::size_t i = 0; i < HISTORY_LEN; ++i) s->next_sample();
  EXPECT_TRUE(std::all_of(s->history.begin(), s->history.end(), [](float v) { return v == 0.0f; }));
}

TEST(Generator, RestartMidBurstClearsRingAndKeepsTimeWindow) {
  SharedAudio shared;
  start_tone(shared, 16, 0);
  {
    auto s = shared.lock();
    s->window_seconds = 1.3;
    for (int i = 0; i < 30000; ++i) s->next_sample();
  }
  start_tone(shared, 5, 120);
  auto s = shared.lock();
  EXPECT_TRUE(std::all_of(s->history.begin(), s->history.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(s->write_index, 0u);
  EXPECT_EQ(s->samples_left, TONE_SAMPLES);
  EXPECT_FALSE(s->finished);
  EXPECT_EQ(s->phase, 0.0);
  EXPECT_EQ(s->window_seconds, 1.3);
  EXPECT_EQ(s->frequency_hz, 80);
  EXPECT_DOUBLE_EQ(s->amplitude, 1e-6);
  EXPECT_EQ(s->next_sample(), 0.0f) << "a fresh fade-in, no fade-out of the old burst";
}

TEST(SharedAudioLock, ExceptionUnwindingThroughTheLockMarksItFailedForGood) {
  SharedAudio shared;
  EXPECT_FALSE(shared.lock().failed());
  mark_failed(shared);
  EXPECT_TRUE(shared.lock().failed());
  EXPECT_TRUE(shared.lock().failed()) << "never cleared";
}

TEST(SharedAudioLock, StartToneChangesNothingOnceFailed) {
  SharedAudio shared;
  start_tone(shared, 3, 10);
  {
    auto s = shared.lock();
    for (int i = 0; i < 500; ++i) s->next_sample();
  }
  mark_failed(shared);
  AudioState before = *shared.lock();
  start_tone(shared, 20, 60);
  AudioState after = *shared.lock();
  EXPECT_EQ(after.history, before.history);
  EXPECT_EQ(after.amplitude, before.amplitude);
  EXPECT_EQ(after.samples_left, before.samples_left);
  EXPECT_EQ(after.phase, before.phase);
  EXPECT_EQ(after.write_index, before.write_index);
  EXPECT_EQ(after.window_seconds, before.window_seconds);
  EXPECT_EQ(after.frequency_hz, before.frequency_hz);
  EXPECT_EQ(after.finished, before.finished);
}

TEST(SharedAudioLock, IndexFaultUnderTheLockMarksItFailed) {
  SharedAudio shared;
  EXPECT_THROW(start_tone(shared, FREQUENCY_COUNT, 40), std::out_of_range);
  EXPECT_TRUE(shared.lock().failed());
}

}  // namespace
}  // namespace audimark
