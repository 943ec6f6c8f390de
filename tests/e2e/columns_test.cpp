// Setting levels in the real window: what the sound server receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>

#include "burst.h"
#include "harness.h"
#include "stall_watch.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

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

// The level a grab shows on a 200-pixel track from `top`: ImGui keeps the
// grab's 10-pixel height and 2 pixels of padding at each end, so its centre
// travels over the 186 pixels in between, 0 dB at the bottom.
double level_shown(int top, const Box& grab) {
  const double lowest = top + 200 - 2 - 5, highest = top + 2 + 5;
  const double centre = (grab.y0 + grab.y1 + 1) / 2.0;
  return (lowest - centre) / (lowest - highest) * 120.0;
}

// Each track in the grey of Both, faint; its part beyond the Loudest limit
// (20 dB) is hatched over, darker.
TEST(Columns, StripShowsTheColumnsAllAtFortyDb) {
  App app;
  ASSERT_TRUE(app.window());
  app.move(5, 5);  // hovering would change a track's colour
  const std::vector<Box> grabs = wait_for_level_grabs(app, 14);
  ASSERT_GE(grabs.size(), 14u);
  const Image image = app.capture();
  // From a little above the tracks' top ends (126 pixels above a grab at
  // 40 dB), below the labels, whose edges have greys of their own.
  std::vector<Box> tracks;
  for (const Box& b : find_colour(image, 41, 41, 41, 2, {grabs.front().y0 - 129, image.height / 2}))
    if (b.y1 - b.y0 > 100) tracks.push_back(b);  // not the hatching's stray pixels
  ASSERT_GE(tracks.size(), grabs.size());
  for (std::size_t i = 0; i < grabs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tracks[i].y0, tracks[0].y0) << "every track starts on one line";
    EXPECT_NEAR(level_shown(tracks[i].y0, grabs[i]), 40.0, 0.5) << "the grab at 40 of 120 dB";
    EXPECT_LT(level_shown(tracks[i].y0, Box{0, tracks[i].y1, 0, tracks[i].y1}), 40.0) << "open below the grab";
  }
  app.screenshot("e2e-strip.png");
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

// On the PulseAudio path the audio thread fills 4 or 5 buffers at once and
// then sleeps 18 to 25 ms (measured): a level set and set again within one
// such sleep never sounds. Each step of the drag waits STEP_PAUSE, so that
// every level it reads must sound unless a stall of the machine held that
// thread off for most of a step.
constexpr auto AUDIO_SLEEP = 25ms;
constexpr auto STEP_PAUSE = 60ms;

// A drag as a hand makes it (relative moves: X ignores pointer warps while
// the button is held, see the harness): every step sets a level, plays it
// and retitles the window; the last burst arrives whole.
TEST(Columns, DraggingUpStepsThroughLevelsAndPlaysTheLast) {
  constexpr std::size_t K80 = 5;
  StallWatch watch;
  Recorder recorder;
  App app;
  ASSERT_TRUE(app.window());
  const std::vector<Box> grabs = wait_for_level_grabs(app, K80 + 1);
  ASSERT_GT(grabs.size(), K80);
  app.move(grabs[K80].cx(), grabs[K80].cy());
  std::this_thread::sleep_for(200ms);
  app.xdotool({"mousedown", "1"});
  ASSERT_TRUE(eventually([&] { return parse_title(app.title()).has_value(); })) << app.title();
  std::vector<int> levels{parse_title(app.title())->level_db};
  std::vector<Clock::time_point> seen_at{Clock::now()};
  for (int step = 0; step < 6; ++step) {
    app.xdotool({"mousemove_relative", "--", "0", "-10"});
    ASSERT_TRUE(eventually([&] {
      const auto t = parse_title(app.title());
      return t && t->level_db != levels.back();
    })) << "step " << step << ": " << app.title();
    const auto now = parse_title(app.title());
    EXPECT_EQ(now->index, K80);
    levels.push_back(now->level_db);
    seen_at.push_back(Clock::now());
    std::this_thread::sleep_for(STEP_PAUSE);
  }
  app.xdotool({"mouseup", "1"});
  EXPECT_NEAR(levels.front(), 40, 1) << "pressing on the grab keeps its level";
  for (std::size_t i = 1; i < levels.size(); ++i)
    EXPECT_NEAR(levels[i] - levels[i - 1], 10.0 * 120.0 / 186.0, 1.0) << "10 pixels of a 186-pixel track";
  std::this_thread::sleep_for(3300ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  std::vector<Change> chain;
  for (int level : levels) chain.push_back({K80, level});
  const BurstMatch m = match_changes(recorder.stop(), chain, audimark::SAMPLE_RATE_HZ, /*unheard_allowed=*/true);
  std::string seen;
  for (int level : levels) seen += " -" + std::to_string(level);
  EXPECT_EQ(m.problem, "") << "levels seen:" << seen;
  // A level that never sounded: the audio thread slept from before its
  // title to after the next one's, which only a stall of the machine
  // explains.
  for (const std::size_t k : m.unheard) {
    const double least_ms = std::chrono::duration<double, std::milli>(STEP_PAUSE - AUDIO_SLEEP).count();
    if (const auto s = stall_across(watch.stalls(), seen_at[k] - AUDIO_SLEEP, seen_at[k + 1], least_ms))
      std::printf("[ excused  ] -%d dB, set again before it sounded: the machine stalled %.1f ms in that step\n",
                  levels[k], s->ms);
    else
      ADD_FAILURE() << "-" << levels[k] << " dB was set again before it sounded, and no stall of the machine in that step "
                    << "explains it; levels seen:" << seen;
  }
  if (!m.problem.empty() || !m.unheard.empty()) {
    // What a closer look needs: the recording, and the machine's stalls.
    keep_damaged(recorder, "the drag");
    print_stalls(watch.stalls(), Since{recorder.arrival_of(0), "the recording began"});
  }
}

// A second set while a burst plays: the old burst fades out over 20 ms under
// the new one, which starts at once; both arrive exactly as generated.
TEST(Columns, SecondSetFadesTheRunningBurstOutUnderTheNewOne) {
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
  ASSERT_LT(first.matching, 110250u) << "and was replaced before its fade-out";
  // The change fell on one of the last samples that still match the old
  // burst alone (the fade-out starts at full gain and the new burst at 0).
  std::size_t played = first.matching;
  std::vector<float> after;
  for (std::size_t back = 0; back <= 4 && back < first.matching; ++back) {
    played = first.matching - back;
    after = expected_after_change({K500, 39}, played, {K250, 41});
    if (std::equal(after.begin(), after.begin() + 4000, recording.begin() + first.start + played)) break;
  }
  ASSERT_LE(first.start + played + after.size(), recording.size()) << "the new burst recorded to its end";
  std::size_t same = 0;
  while (same < after.size() && recording[first.start + played + same] == after[same]) ++same;
  EXPECT_EQ(same, after.size()) << "the fade-out and the new burst, exact from the change on";
  const std::vector<float> second = expected_burst(K250, 41);
  const std::size_t release = audimark::release_samples(audimark::SAMPLE_RATE_HZ);
  EXPECT_TRUE(std::equal(second.begin() + release, second.end(), after.begin() + release))
      << "after 20 ms only the new burst sounds, begun at the change";
  EXPECT_GT(peak_of(after, release / 2, 10), 0.1 * std::pow(10.0, -39.0 / 20.0)) << "the old burst still fading";
}

// What a level change on a low tone puts where the ear is keenest: a 63 Hz
// burst changed between -0 and -1 dB mid-plateau, six times, recorded at the
// sink; in every 2048-sample frame (Hann window, hop 512) the energy above
// 1 kHz against the plateau's whole energy. A figure for `make bench`.
TEST(Columns, DISABLED_LevelChangesOnA63HzBurstPutLittleAbove1kHz) {
  Recorder recorder;
  App app;
  const std::vector<Box> grabs = start_63_hz_at_full_scale(app);
  ASSERT_FALSE(grabs.empty());
  for (int change = 0; change < 6; ++change) {
    std::this_thread::sleep_for(1300ms);
    const int level = change % 2 == 0 ? 1 : 0;
    EXPECT_TRUE(wheel_over(app, grabs[K63], level == 1 ? 5 : 4, "Audimark - 63 Hz @ -" + std::to_string(level) + " dB"));
  }
  std::this_thread::sleep_for(3500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  const std::vector<float> recording = recorder.stop();

  const double high_db = high_band_db(recording, 44100);
  std::printf("[ figures  ] 63 Hz, six changes between -0 and -1 dB: the worst frame's energy above 1 kHz is "
              "%.1f dB against the tone's\n", high_db);
}

}  // namespace
}  // namespace e2e
