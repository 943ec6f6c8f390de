// The burst generator and the shared state's lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "tone/audio_state.h"

namespace audimark {
namespace {

// Checks the burst generator sample by sample, then the failure mark on the lock around its state.
// A test arms a burst with start_tone, takes the guard from lock() and draws samples through
// next_sample, comparing the returned value, the ring, the phase and samples_left with gains
// worked out here in doubles. start_tone works under the same lock, so a guard held by the test
// must be gone before it is called; inner blocks and guards that last one statement see to that. A
// stream rate is set before the burst starts. The last tests throw while the lock is held and look
// at what is left.
double ramp(double position) { return std::pow(10.0, ((position / 22050.0) * 160.0 - 160.0) / 20.0); }

void mark_failed(SharedAudio& shared) {
  try {
    // The guard has to live inside the try block: the unwinding itself then destroys it, and that
    // is what marks the state as failed. With the catch inside the guard's own scope, the
    // exception would be over before the guard went.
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
  // An idle call still takes one slot of the ring, though it leaves the phase where it was.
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
  // Keep samples_left falling, without repeats: run_until only plays forward and each check uses
  // up one more sample, so a value already passed would never be met. The gains follow from the
  // samples elapsed or left: 132299 left is 1 elapsed, so ramp(1), about 1e-8; 110250 left is
  // 22050 elapsed, where the plateau begins.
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
  // Levels are decibels below full scale: 39 gives 10^(-39/20), about 0.0112.
  EXPECT_EQ(s->amplitude, std::pow(10.0, -39.0 / 20.0));
  EXPECT_EQ(s->next_sample(), 0.0f) << "the first sample is sin(0)";
  EXPECT_EQ(s->history[0], 0.0f);
  for (const Landmark& l : landmarks) {
    run_until(*s, l.samples_left);
    // Phase and slot are read before the call, because next_sample moves both on.
    const double phase = s->phase;
    const float expected = static_cast<float>((l.gain * (s->amplitude * 0.999999)) * std::sin(phase));
    const std::size_t slot = s->write_index;
    const float got = s->next_sample();
    // Plateau samples must match exactly, so the grouping of the products above matters. In the
    // fades a relative error is allowed, and the 1e-12 takes over where the sample itself is tiny,
    // as at ramp(1), where it is below 1.2e-10.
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
  // Without this lower bound a burst that was far too quiet, or silent, would also pass the limit
  // above.
  EXPECT_GT(loudest, 0.9999f);
  EXPECT_EQ(s->write_index, TONE_SAMPLES % HISTORY_LEN);
}

TEST(Generator, PhaseStaysBelowTwoPiAtTheHighestFrequency) {
  SharedAudio shared;
  start_tone(shared, 32, 0);
  auto s = shared.lock();
  for (int i = 0; i < 10000; ++i) {
    s->next_sample();
    // ASSERT rather than EXPECT, so that a phase that runs away is reported once and not for
    // thousands of samples.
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
  // Slot 0 held the burst's first sample, sin(0) = 0, so a different value shows both the
  // overwrite and a burst that is still sounding.
  EXPECT_NE(s->history[0], overwritten);
  EXPECT_EQ(s->write_index, 1u);

  run_until(*s, 0);
  // It takes one whole ring of idle calls to push out what the burst left behind.
  for (std::size_t i = 0; i < HISTORY_LEN; ++i) s->next_sample();
  EXPECT_TRUE(std::all_of(s->history.begin(), s->history.end(), [](float v) { return v == 0.0f; }));
}

TEST(Generator, RestartMidBurstClearsRingAndKeepsTimeWindow) {
  SharedAudio shared;
  start_tone(shared, 16, 0);
  {
    auto s = shared.lock();
    s->window_seconds = 1.3;
    // 30000 samples is past the 22050 of the fade-in, so the burst is replaced on its plateau and
    // has to be faded out.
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
  EXPECT_EQ(s->release.fade_left, release_samples(SAMPLE_RATE_HZ)) << "the old burst fades out";
  EXPECT_EQ(s->release.frequency_hz, 1000);
}

// The burst keeps its shape in time at every rate the stream may run at:
// 3 s, -80 dB halfway through the fade-in, and its frequency.
TEST(Generator, TheBurstKeepsItsLengthFadesAndFrequencyAtEveryRate) {
  for (std::uint32_t rate : {44100u, 48000u, 88200u, 96000u, 192000u}) {
    SCOPED_TRACE(rate);
    SharedAudio shared;
    // The rate goes in before start_tone, as the burst's length is counted in samples of that
    // rate. The guard lasts for this statement, which leaves the lock free for the next one.
    shared.lock()->set_sample_rate(rate);
    start_tone(shared, 16, 0);  // 1000 Hz
    auto s = shared.lock();
    std::vector<float> burst;
    while (!s->finished) burst.push_back(s->next_sample());
    ASSERT_EQ(burst.size(), 3u * rate);
    // Halfway through the fade-in the gain is 1e-4 (-80 dB), at 0.25 s.
    std::size_t k = rate / 4;
    // At 0.25 s the 1000 Hz sine has run 250 whole periods and is back at zero, and the check
    // below divides by it. So k moves on until the sine reaches 0.5: at 44100 Hz from 11025 to
    // 11029.
    const auto sine = [&](std::size_t at) { return std::sin(6.283185307179586 * 1000.0 * at / rate); };
    while (std::fabs(sine(k)) < 0.5) ++k;
    const double expected = std::pow(10.0, ((static_cast<double>(k) / (rate / 2)) * 160.0 - 160.0) / 20.0);
    EXPECT_NEAR(burst[k] / (0.999999 * sine(k)), expected, expected * 1e-5);
    // Moving k on raises the gain a little, to about 1.003e-4 for 11029 at 44100 Hz, which this
    // margin allows for.
    EXPECT_NEAR(expected, 1e-4, 1e-6);
    // Two seconds of plateau hold 2000 periods: 4000 sign changes.
    int changes = 0;
    // Starts one sample late so that k - 1 lies on the plateau too. A crossing right at either end
    // may fall in or out, hence the margin of 1.
    for (std::size_t k = rate / 2 + 1; k < rate / 2 + 2 * rate; ++k)
      changes += (burst[k - 1] < 0.0f) != (burst[k] < 0.0f);
    EXPECT_NEAR(changes, 4000, 1);
    EXPECT_LE(*std::max_element(burst.begin(), burst.end()), 0.999999f);
  }
}

// What a burst is, sample by sample, in doubles: the model the replaced
// burst's fade-out is checked against.
struct ModelBurst {
  std::int32_t frequency_hz;
  double amplitude;
  std::uint32_t rate;
  double phase = 0.0;
  std::uint64_t left = 3ull * rate;

  ModelBurst(std::size_t index, std::int32_t level_db, std::uint32_t rate_hz)
      : frequency_hz(TEST_FREQUENCIES_HZ[index]), amplitude(std::pow(10.0, level_db / -20.0)), rate(rate_hz) {}

  // Takes the sample from the phase as it stands, then advances it. Products and sums keep this
  // order because the results are compared exactly after rounding to float; one subtraction is
  // enough to wrap, since a step is below two pi.
  double next() {
    if (left == 0) return 0.0;
    const std::uint64_t fade = rate / 2, elapsed = 3ull * rate - left;
    const auto db = [&](std::uint64_t k) {
      return std::pow(10.0, ((static_cast<double>(k) / static_cast<double>(fade)) * 160.0 - 160.0) / 20.0);
    };
    // The two fades mirror each other but for the first sample: elapsed starts at 0, while left
    // ends at 1. With left equal to fade the ramp gives 1, so the fade-out begins without a jump.
    const double gain = elapsed < fade ? db(elapsed) : left <= fade ? db(left) : 1.0;
    const double value = (gain * (amplitude * 0.999999)) * std::sin(phase);
    phase += (frequency_hz * 6.283185307179586) / rate;
    if (phase >= 6.283185307179586) phase -= 6.283185307179586;
    --left;
    return value;
  }
};

// cos^2 from 1 at the sample where the old burst stood to nothing after N.
double release_gain(std::uint64_t i, std::uint64_t n) {
  // Gives 1 at i = 0 and 0.5 at i = n / 2, where the cosine's argument is a quarter of pi.
  const double c = std::cos(1.5707963267948966 * (static_cast<double>(i) / static_cast<double>(n)));
  return c * c;
}

// A level change mid-burst: the old burst goes on under a 20 ms raised
// cosine while the new one starts at once; the output is their sum. A burst
// replaced within 20 ms of its start (still below -150 dB) stops, and the
// fade-out already under way goes on.
TEST(Generator, AReplacedBurstFadesOutUnderTheNewOneOver20Ms) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::uint64_t played;         // samples of the first burst before the change
    std::uint64_t second_after;   // a further change this many samples later (0: none)
  };
  // At 44100 Hz the fade-in ends at 22050 and the fade-out begins at 110250, which places 9000,
  // 60000 and 125000. With 300 samples left the old burst runs out before its 20 ms are over, and
  // the model then adds zeros.
  const Case cases[] = {
      {"on the plateau", 44100, 60000, 0},
      {"during the fade-in", 44100, 9000, 0},
      {"during the fade-out", 44100, 125000, 0},
      {"in the burst's last 20 ms", 44100, 132300 - 300, 0},
      {"on the plateau at 48 kHz", 48000, 60000, 0},
      {"two changes within 20 ms", 44100, 60000, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t n = release_samples(c.rate);
    SharedAudio shared;
    shared.lock()->set_sample_rate(c.rate);
    ModelBurst old_model(4, 1, c.rate), young_model(4, 0, c.rate), new_model(4, 0, c.rate);
    start_tone(shared, 4, 1);  // 63 Hz at -1 dB
    for (std::uint64_t k = 0; k < c.played; ++k) {
      const float got = shared.lock()->next_sample();
      ASSERT_EQ(got, static_cast<float>(old_model.next())) << "before the change, sample " << k;
    }
    start_tone(shared, 4, 0);  // one notch louder
    std::uint64_t i = 0;       // samples since the first change
    for (; i < c.second_after; ++i) {
      const float got = shared.lock()->next_sample();
      ASSERT_EQ(got, static_cast<float>(young_model.next() + old_model.next() * release_gain(i, n))) << i;
    }
    // The burst dropped here is 400 samples old, at about -157 dB, so it leaves without a fade-out
    // of its own. Neither i nor old_model is reset: the first burst's fade-out continues from
    // sample 400.
    if (c.second_after > 0) start_tone(shared, 4, 0);
    // The 2000 samples beyond the fade-out show that nothing of the old burst is left in the sum.
    for (; i < n + 2000; ++i) {
      const double fading = i < n ? old_model.next() * release_gain(i, n) : 0.0;
      const float got = shared.lock()->next_sample();
      ASSERT_EQ(got, static_cast<float>(new_model.next() + fading)) << "sample " << i << " after the change";
    }
    EXPECT_EQ(shared.lock()->release.fade_left, 0u);
  }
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
    // Moves the phase, the slot and the count off their starting values, so that a reset by
    // start_tone would show.
    for (int i = 0; i < 500; ++i) s->next_sample();
  }
  mark_failed(shared);
  // Copies the state out, and the guard ends with the statement; start_tone can then take the
  // lock.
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
  // FREQUENCY_COUNT is one past the last index. The lookup throws while start_tone holds the lock,
  // so the fault also leaves the mark checked next.
  EXPECT_THROW(start_tone(shared, FREQUENCY_COUNT, 40), std::out_of_range);
  EXPECT_TRUE(shared.lock().failed());
}

}  // namespace
}  // namespace audimark
