// The guided check's tones from the generator: a 1 s presentation and
// three 225 ms pulses, each rising and falling over 25 ms on a raised cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tone/audio_state.h"

namespace audimark {
namespace {

constexpr double TWO_PI = 6.283185307179586;

// The envelope as its durations define it, in samples at `rate`: pulses of
// `on` samples every `period` (one pulse: period = on), rising over `rise`
// and falling over the same.
double model_gain(std::uint64_t elapsed, std::uint64_t on, std::uint64_t period, std::uint64_t rise) {
  const std::uint64_t k = elapsed % period;
  if (k >= on) return 0.0;
  const std::uint64_t from_end = on - k;
  const auto up = [&](std::uint64_t i) {
    const double s = std::sin(1.5707963267948966 * (static_cast<double>(i) / static_cast<double>(rise)));
    return s * s;
  };
  return k < rise ? up(k) : from_end <= rise ? up(from_end) : 1.0;
}

std::vector<float> play_whole(SharedAudio& shared) {
  auto s = shared.lock();
  std::vector<float> tone;
  while (!s->finished) tone.push_back(s->next_sample());
  return tone;
}

TEST(ToneShapes, PresentationAndPulsesHaveTheirLengthsAndRaisedCosineEdgesAtEveryRate) {
  struct Case {
    ToneShape shape;
    std::uint32_t rate;
    std::uint64_t length, on, period, rise;  // samples
  };
  const Case cases[] = {
      {ToneShape::Presentation, 44100, 44100, 44100, 44100, 1103},  // 25 ms is 1102.5 samples
      {ToneShape::Presentation, 48000, 48000, 48000, 48000, 1200},
      {ToneShape::Pulsed, 44100, 5 * 9923, 9923, 2 * 9923, 1103},   // 225 ms is 9922.5 samples
      {ToneShape::Pulsed, 96000, 5 * 21600, 21600, 2 * 21600, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.shape == ToneShape::Pulsed ? "pulsed" : "presentation") << " at " << c.rate);
    EXPECT_EQ(shape_samples(c.shape, c.rate), c.length);
    SharedAudio shared;
    shared.lock()->set_sample_rate(c.rate);
    start_tone(shared, 16, 30, Ear::Both, c.shape);  // 1000 Hz, -30 dB
    const std::vector<float> tone = play_whole(shared);
    ASSERT_EQ(tone.size(), c.length);
    const double amplitude = std::pow(10.0, -30.0 / 20.0);
    double phase = 0.0;
    int mismatches = 0, silent = 0;
    for (std::uint64_t k = 0; k < c.length; ++k) {
      const double gain = model_gain(k, c.on, c.period, c.rise);
      const float expected = static_cast<float>((gain * (amplitude * 0.999999)) * std::sin(phase));
      mismatches += tone[k] != expected;
      silent += gain == 0.0 && tone[k] == 0.0f;
      phase += (1000.0 * TWO_PI) / c.rate;
      if (phase >= TWO_PI) phase -= TWO_PI;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(silent, c.shape == ToneShape::Pulsed ? 2 * c.on + 3 : 1) << "each pulse starts at zero, the gaps between are silent";
    // Halfway up the rise the gain is one half (-6 dB), and the plateau is reached.
    EXPECT_NEAR(model_gain(c.rise / 2, c.on, c.period, c.rise), 0.5, 0.01);
    float loudest = 0.0f;
    for (const float v : tone) loudest = std::max(loudest, std::fabs(v));
    EXPECT_NEAR(loudest, amplitude * 0.999999, amplitude * 1e-4);
  }
}

// Stop while a presentation sounds: the 20 ms fade-out, as for a burst.
TEST(ToneShapes, AStoppedPresentationFadesOutOver20Ms) {
  for (const ToneShape shape : {ToneShape::Presentation, ToneShape::Pulsed}) {
    SharedAudio reference, stopped;
    for (SharedAudio* s : {&reference, &stopped}) start_tone(*s, 16, 20, Ear::Left, shape);
    for (int k = 0; k < 5000; ++k) reference.lock()->next_sample(), stopped.lock()->next_sample();
    stop_tone(stopped);
    const std::uint64_t n = release_samples(SAMPLE_RATE_HZ);
    for (std::uint64_t i = 0; i < n + 100; ++i) {
      const double c = std::cos(1.5707963267948966 * (static_cast<double>(i) / static_cast<double>(n)));
      const float whole = reference.lock()->next_sample();
      const float expected = i < n ? static_cast<float>(static_cast<double>(whole) * (c * c)) : 0.0f;
      ASSERT_NEAR(stopped.lock()->next_sample(), expected, 1e-7) << "sample " << i;
    }
  }
}

}  // namespace
}  // namespace audimark
