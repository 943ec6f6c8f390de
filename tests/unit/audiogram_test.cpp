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
  ToneApp app(testing::stereo_state(48000), nullptr);
  EXPECT_TRUE(audiogram_points(app).empty()) << "40 dB untouched is no result";
  set_a_few(app);
  const std::vector<AudiogramPoint> want = {
      {Ear::Left, 13, 45}, {Ear::Left, 16, 52}, {Ear::Right, 10, 38}, {Ear::Right, 23, 40}};
  EXPECT_EQ(audiogram_points(app), want);

  std::string table = std::string("Audimark ") + AUDIMARK_VERSION + "\t48000 Hz\t2 channels\n" +
                      "Frequency (Hz)\tBoth (dB below full scale)\tLeft (dB below full scale)\tRight (dB below full scale)\n";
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
  ToneApp app(testing::stereo_state(48000), nullptr);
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

// Too short a window: the monitor gives up height first, then the sliders
// down to their least length, and only then does the chart go; the strip
// keeps its place at the top.
TEST(Audiogram, AShortWindowLeavesItOutOnlyOnceTheMonitorAndTheSlidersAreAtTheirLeast) {
  struct Case {
    float height;
    bool chart;
    float slider;  // length; 0: shorter than full, longer than the least
  };
  for (const Case c : {Case{900, true, 200}, Case{691, true, 0}, Case{560, false, 120}}) {
    SCOPED_TRACE(c.height);
    HeadlessUi ui({980, c.height});
    ToneApp app(testing::stereo_state(48000), nullptr);
    set_a_few(app);
    app.choose_ear(Ear::Both);
    for (int i = 0; i < 3; ++i) ui.frame(app);
    const std::vector<testing::Rect> sliders = ui.level_sliders();
    ASSERT_FALSE(sliders.empty());
    if (c.slider > 0) {
      EXPECT_NEAR(sliders[0].height(), c.slider, 1.0f);
    } else {
      EXPECT_GT(sliders[0].height(), 121.0f);
      EXPECT_LT(sliders[0].height(), 199.0f);
    }
    EXPECT_EQ(ui.vertices_of(LEFT_EAR_COLOUR) > 0, c.chart);
    HeadlessUi tall({980, 1200});
    tall.frame(app);
    tall.frame(app);
    EXPECT_EQ(tall.level_sliders().at(0).min.y, sliders[0].min.y);
  }
}

}  // namespace
}  // namespace audimark
