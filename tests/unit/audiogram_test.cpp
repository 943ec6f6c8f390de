// The audiogram and the copy of the levels: which levels are results, the
// table's exact text, and the marks drawn in a real headless frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/audiogram.h"
#include "gui/palette.h"
#include "headless_imgui.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

AudioHandle stereo_at_48k() {
  AudioHandle state = make_audio_state();
  auto s = state->lock();
  s->channels = 2;
  s->set_sample_rate(48000);
  return state;
}

// Left at 500 Hz and 1 kHz, Right at 250 Hz and back to 40 dB at 4 kHz (set,
// so a result), Both untouched.
void set_a_few(ToneApp& app) {
  app.choose_ear(Ear::Left);
  app.play_level(13, 45);
  app.play_level(16, 52);
  app.choose_ear(Ear::Right);
  app.play_level(10, 38);
  app.play_level(23, 40);
}

TEST(Audiogram, OnlyLevelsTheListenerSetArePointsAndTheTableSaysTheRestIsUnset) {
  ToneApp app(stereo_at_48k(), nullptr);
  EXPECT_TRUE(audiogram_points(app).empty()) << "40 dB untouched is no result";
  set_a_few(app);
  const std::vector<AudiogramPoint> want = {
      {Ear::Left, 13, 45}, {Ear::Left, 16, 52}, {Ear::Right, 10, 38}, {Ear::Right, 23, 40}};
  EXPECT_EQ(audiogram_points(app), want);

  std::string table = std::string("Audimark ") + AUDIMARK_VERSION + "\t48000 Hz\t2 channels\n" +
                      "Frequency (Hz)\tBoth (dB)\tLeft (dB)\tRight (dB)\n";
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    const char* left = i == 13 ? "45" : i == 16 ? "52" : "-";
    const char* right = i == 10 ? "38" : i == 23 ? "40" : "-";
    table += std::to_string(TEST_FREQUENCIES_HZ[i]) + "\t-\t" + left + "\t" + right + "\n";
  }
  EXPECT_EQ(levels_table(app), table);
}

// Drawn in the frame after the levels change, below the strip: the marks
// in each ear's colour, on top of the legend's; none before.
TEST(Audiogram, TheMarksOfEachEarAreDrawnInItsColourOnlyOnceSet) {
  HeadlessUi ui;
  ToneApp app(stereo_at_48k(), nullptr);
  ui.frame(app);
  ui.frame(app);
  const int left_legend = ui.vertices_of(LEFT_EAR_COLOUR), right_legend = ui.vertices_of(RIGHT_EAR_COLOUR);
  EXPECT_GT(left_legend, 0) << "the legend";
  EXPECT_GT(right_legend, 0);
  EXPECT_NE(ui.text().find("Left"), std::string::npos);
  EXPECT_NE(ui.text().find("nothearinglevels(dBHL)"), std::string::npos) << ui.text();
  set_a_few(app);
  app.choose_ear(Ear::Both);  // the sliders' handles take the chosen ear's colour
  ui.frame(app);
  EXPECT_EQ(ui.vertices_of(LEFT_EAR_COLOUR), 3 * left_legend) << "two X's besides the legend's";
  EXPECT_EQ(ui.vertices_of(RIGHT_EAR_COLOUR), 3 * right_legend) << "two O's besides the legend's";
}

// Too short a window: the chart goes, and the strip keeps its place.
TEST(Audiogram, AShortWindowLeavesItOutBeforeTheStripLosesRoom) {
  HeadlessUi ui({980, 560});
  ToneApp app(stereo_at_48k(), nullptr);
  set_a_few(app);
  ui.frame(app);
  ui.frame(app);
  const std::vector<testing::Rect> sliders = ui.level_sliders();
  ASSERT_FALSE(sliders.empty());
  EXPECT_EQ(ui.vertices_of(LEFT_EAR_COLOUR), 0);
  HeadlessUi tall;
  tall.frame(app);
  tall.frame(app);
  const std::vector<testing::Rect> there = tall.level_sliders();
  ASSERT_EQ(there.size(), sliders.size());
  EXPECT_EQ(there[0].min.y, sliders[0].min.y);
  EXPECT_EQ(there[0].height(), sliders[0].height());
}

}  // namespace
}  // namespace audimark
