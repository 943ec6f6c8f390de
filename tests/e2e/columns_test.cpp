// Setting levels in the real window: what the sound server receives.
#include <gtest/gtest.h>

#include <cmath>

#include "burst.h"
#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

constexpr std::size_t K250 = 10;  // on screen at the start-up size


// Frequency from the zero crossings of a stretch of steady tone.
double frequency_of(const std::vector<float>& s, std::size_t from, std::size_t count) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < from + count; ++i) crossings += (s[i - 1] < 0.0f) != (s[i] < 0.0f);
  return crossings / 2.0 / (static_cast<double>(count) / 44100.0);
}

float peak_of(const std::vector<float>& s, std::size_t from, std::size_t count) {
  float peak = 0.0f;
  for (std::size_t i = from; i < from + count; ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

TEST(Columns, StripShowsTheColumnsAllAtFortyDb) {
  App app;
  ASSERT_TRUE(app.window());
  const std::vector<Box> grabs = wait_for_level_grabs(app, 14);
  ASSERT_GE(grabs.size(), 14u);
  for (const Box& g : grabs) EXPECT_EQ(g.cy(), grabs[0].cy()) << "every slider at 40 dB";
  app.screenshot("e2e-strip.png");  // kept beside the test binary for a person to look at
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(Columns, WheelNotchPlaysTheExactBurstAndRetitles) {
  Recorder recorder;
  App app;
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  std::this_thread::sleep_for(3500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");

  const std::vector<float> recording = recorder.stop();
  const BurstMatch m = match_burst(recording, expected_burst(K500, 39));
  ASSERT_EQ(m.problem, "");
  for (std::size_t i = 0; i < m.start; ++i) ASSERT_EQ(recording[i], 0.0f) << "silence before, sample " << i;
  for (std::size_t i = m.start + audimark::TONE_SAMPLES; i < recording.size(); ++i)
    ASSERT_EQ(recording[i], 0.0f) << "silence after, sample " << i;
  // The same facts measured independently of the generator.
  const std::size_t plateau = m.start + 22050;
  EXPECT_NEAR(frequency_of(recording, plateau, 88200), 500.0, 1.0);
  EXPECT_NEAR(peak_of(recording, plateau, 88200), std::pow(10.0, -39.0 / 20.0), 1e-5);
  EXPECT_LT(peak_of(recording, m.start, 2205), 1e-9) << "fade-in from silence";
}

TEST(Columns, SecondSetCutsTheRunningBurstWithoutFadeOut) {
  Recorder recorder;
  App app;
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  std::this_thread::sleep_for(1200ms);
  EXPECT_TRUE(wheel_over(app, grabs[K250], 5, "Audimark - 250 Hz @ -41 dB")) << app.title();
  std::this_thread::sleep_for(3500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);

  const std::vector<float> recording = recorder.stop();
  const BurstMatch first = match_burst(recording, expected_burst(K500, 39));
  EXPECT_GT(first.matching, 44100u) << "the first burst played well into its plateau";
  ASSERT_LT(first.matching, 110250u) << "and was cut off before its fade-out";
  const BurstMatch second = match_burst(recording, expected_burst(K250, 41), first.start + first.matching);
  EXPECT_EQ(second.problem, "");
  EXPECT_EQ(second.start, first.start + first.matching) << "the new burst starts on the very next sample";
}

}  // namespace
}  // namespace e2e
