// The audiogram and the copy of the levels in the real window: marks drawn
// where the levels say, in each ear's colour, and exactly the table on the
// X clipboard from Ctrl+C and from the button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

// The marks of one ear's colour below the strip, left to right, without
// the legend's, which is above them all.
std::vector<Box> marks(const Image& image, int r, int g, int b, int below) {
  std::vector<Box> found = find_colour(image, r, g, b, 2, {below, image.height});
  const auto legend = std::min_element(found.begin(), found.end(), [](const Box& a, const Box& b) { return a.cy() < b.cy(); });
  if (legend != found.end()) found.erase(legend);
  return found;
}
std::vector<Box> blue_marks(const Image& image, int below) { return marks(image, 66, 150, 250, below); }
std::vector<Box> red_marks(const Image& image, int below) { return marks(image, 235, 70, 70, below); }

// Levels set in Left by the wheel and in Right by the keys, on a 48 kHz
// stereo output.
TEST(Audiogram, SetLevelsAppearAsEachEarsMarksAndCopyPutsTheTableOnTheClipboard) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_chart", 48000, "float32le", 2);
  App app;
  focus(app);
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  const int below_strip = grabs[0].y1 + 80;  // past the tracks and the scroll bar
  {
    const Image image = app.capture();
    EXPECT_EQ(find_colour(image, 66, 150, 250, 2, {below_strip, image.height}).size(), 1u)
        << "the legend's X alone: nothing set, nothing drawn";
    EXPECT_EQ(blue_marks(image, below_strip).size(), 0u);
    EXPECT_EQ(red_marks(image, below_strip).size(), 0u);
  }

  tap(app, {"l"});
  EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB (left ear)")) << app.title();
  EXPECT_TRUE(wheel_over(app, grabs[K250], 5, "Audimark - 250 Hz @ -41 dB (left ear)")) << app.title();
  tap(app, {"r"});
  app.move(5, 5);
  for (const char* key : {"Tab", "space"}) tap(app, {key});
  EXPECT_TRUE(tap(app, {"Up"}, "Audimark - 25 Hz @ -41 dB (right ear)")) << app.title();
  tap(app, {"Escape"});
  std::this_thread::sleep_for(300ms);
  app.screenshot("e2e-audiogram.png");

  const Image image = app.capture();
  const std::vector<Box> blue = blue_marks(image, below_strip), red = red_marks(image, below_strip);
  ASSERT_EQ(blue.size(), 2u) << "two X's";
  ASSERT_EQ(red.size(), 1u) << "one O";
  const Box &x250 = blue[0], &x500 = blue[1], &o25 = red[0];
  // Across on a log scale from 25 Hz: 250 Hz lies log2(10) octaves on, 500 Hz log2(20).
  EXPECT_NEAR(static_cast<double>(x500.cx() - o25.cx()) / (x250.cx() - o25.cx()), std::log2(20.0) / std::log2(10.0),
              0.02);
  // Up and down as the sliders: 41 dB at one height in both ears, 39 dB lower.
  EXPECT_NEAR(x250.cy(), o25.cy(), 1);
  EXPECT_GT(x500.cy(), x250.cy());

  std::string table = std::string("Audimark ") + AUDIMARK_VERSION + "\t48000 Hz\t2 channels\n" +
                      "Frequency (Hz)\tBoth (dB below full scale)\tLeft (dB below full scale)\tRight (dB below full scale)\n";
  for (std::size_t i = 0; i < audimark::FREQUENCY_COUNT; ++i) {
    const char* left = i == K500 ? "39" : i == K250 ? "41" : "-";
    const char* right = i == 0 ? "41" : "-";
    table += std::to_string(audimark::TEST_FREQUENCIES_HZ[i]) + "\t-\t" + left + "\t" + right + "\n";
  }
  tap(app, {"ctrl+c"});
  EXPECT_EQ(clipboard(), table) << "from Ctrl+C";

  // Another level, then the button at the heading row's right end.
  EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB (right ear)")) << app.title();
  const auto [width, height] = app.size();
  (void)height;
  app.move(width - 45, 17);
  std::this_thread::sleep_for(200ms);
  app.click(1);
  std::this_thread::sleep_for(300ms);
  const std::string k500 = "\n500\t-\t39\t-\n";
  table.replace(table.find(k500), k500.size(), "\n500\t-\t39\t39\n");
  EXPECT_EQ(clipboard(), table) << "from the button";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace e2e
