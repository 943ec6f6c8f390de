// The audiogram and the copy of the levels in the real window: marks drawn
// where the levels say, in each ear's colour, and exactly the table on the
// X clipboard from Ctrl+C and from the button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>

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

// The copied table without the date and time on its first line, once that
// is there in its form and no more than a few minutes from this clock.
std::string undated(const std::string& table) {
  const std::size_t end = table.find('\n'), tab = table.rfind('\t', end);
  if (end == std::string::npos || tab == std::string::npos) return "no first line: " + table;
  const std::string date = table.substr(tab + 1, end - tab - 1);
  const std::time_t now = std::time(nullptr);
  bool near = false;
  for (int minutes = -5; minutes <= 1; ++minutes) {
    const std::time_t then = now + minutes * 60;
    std::tm tm{};
    localtime_r(&then, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    near |= date == text;
  }
  if (!near) return "not today's date and time: \"" + date + "\"\n" + table;
  return table.substr(0, tab) + table.substr(end);
}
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

  // The levels as the screen shows them, after the date and time copied.
  std::string table = std::string("Audimark ") + AUDIMARK_VERSION + "\t48000 Hz\t2 channels\n" +
                      "Frequency (Hz)\tBoth (dB re full scale)\tLeft (dB re full scale)\tRight (dB re full scale)\n";
  for (std::size_t i = 0; i < audimark::FREQUENCY_COUNT; ++i) {
    const char* left = i == K500 ? "-39" : i == K250 ? "-41" : "-";
    const char* right = i == 0 ? "-41" : "-";
    table += std::to_string(audimark::TEST_FREQUENCIES_HZ[i]) + "\t-\t" + left + "\t" + right + "\n";
  }
  EXPECT_EQ(undated(copy_table(app)), table) << "from Ctrl+C";

  // Another level, then the button at the heading row's right end.
  EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB (right ear)")) << app.title();
  const auto [width, height] = app.size();
  (void)height;
  app.move(width - 45, 17);
  std::this_thread::sleep_for(200ms);
  const std::string k500 = "\n500\t-\t-39\t-\n";
  table.replace(table.find(k500), k500.size(), "\n500\t-\t-39\t-39\n");
  EXPECT_EQ(undated(copy_table(app, [&] { app.click(1); })), table) << "from the button";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

// Levels set by the keyboard alone in each ear of a stereo output: Left 40
// and Right 60 dB at 2000 and 4000 Hz, both 40 at 1000 Hz. The reading
// under the chart says in amber that the ears differ (its words are read in
// the unit tests, with these levels); made equal, it says in the text's
// colour that they agree. Then Delete on the focused slider asks, in a
// dialog, and Enter clears that level alone.
TEST(Audiogram, TheReadingSaysWhenTheEarsDifferAndWhenTheyAgreeAndDeleteClearsALevel) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_reading", 48000, "float32le", 2);
  App app;
  focus(app);
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  const int below_strip = grabs[0].y1 + 80;
  auto amber = [&](const Image& image) { return find_colour(image, 245, 158, 66, 2, {below_strip, image.height}); };
  auto dialog_title = [](const Image& image) { return find_colour(image, 41, 74, 122, 2); };
  EXPECT_TRUE(amber(app.capture()).empty());

  // Walks the keyboard's focus by `walk` sliders (to the left when
  // negative), takes hold, taps Up (1 dB quieter) or Down a key at a time
  // from `from` until the title names `hz` at `db` in `ear` (one up and back
  // where they are the same: a level set where it stood), and lets go. A
  // key the window did not see is tapped again. True once it does.
  auto set = [&](int walk, int from, int hz, int db, const char* ear) {
    for (int k = 0; k < std::abs(walk); ++k) tap(app, {walk > 0 ? "Right" : "Left"});
    tap(app, {"space"});
    const std::string prefix = "Audimark - " + std::to_string(hz) + " Hz @ -", suffix = std::string(" dB (") + ear + " ear)";
    auto step_to = [&](int level) {
      for (int tries = 0; tries < 3; ++tries)
        if (tap(app, {level > from ? "Up" : "Down"}, prefix + std::to_string(level) + suffix)) {
          from = level;
          return true;
        }
      return false;
    };
    bool stepped = from != db || step_to(from + 1);
    while (stepped && from != db) stepped = step_to(from < db ? from + 1 : from - 1);
    tap(app, {"space"});
    return stepped && app.title() == prefix + std::to_string(db) + suffix;
  };
  tap(app, {"l"});
  tap(app, {"Tab"});  // 25 Hz
  EXPECT_TRUE(set(16, 40, 1000, 40, "left")) << app.title();
  EXPECT_TRUE(set(3, 40, 2000, 40, "left")) << app.title();
  EXPECT_TRUE(set(4, 40, 4000, 40, "left")) << app.title();
  tap(app, {"r"});
  EXPECT_TRUE(set(0, 40, 4000, 60, "right")) << app.title();
  EXPECT_TRUE(set(-4, 40, 2000, 60, "right")) << app.title();
  EXPECT_TRUE(set(-3, 40, 1000, 40, "right")) << app.title();
  const std::string table = copy_table(app);
  for (const char* row : {"\n1000\t-\t-40\t-40\n", "\n2000\t-\t-40\t-60\n", "\n4000\t-\t-40\t-60\n"})
    EXPECT_NE(table.find(row), std::string::npos) << row << table;

  std::vector<Box> differ;
  EXPECT_TRUE(eventually([&] { return !(differ = amber(app.capture())).empty(); })) << "the ears differ, in amber";
  app.screenshot("e2e-reading-differ.png");
  ASSERT_FALSE(differ.empty());
  const Box first = *std::min_element(differ.begin(), differ.end(), [](const Box& a, const Box& b) {
    return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
  });

  EXPECT_TRUE(set(3, 60, 2000, 40, "right")) << app.title();
  EXPECT_TRUE(set(4, 60, 4000, 40, "right")) << app.title();
  Image agree;
  EXPECT_TRUE(eventually([&] { return amber(agree = app.capture()).empty(); })) << "no amber once the ears agree";
  app.screenshot("e2e-reading-agree.png");
  // Where the amber line began, or a line above it, the words that the
  // ears agree, in the text's own colour.
  EXPECT_FALSE(find_colour(agree, 255, 255, 255, 2, {first.y0 - 24, first.y0 + 20}).empty());

  // Delete on 4000 Hz, which has the focus: the dialog; Enter: that level
  // cleared, and nothing else.
  EXPECT_TRUE(dialog_title(agree).empty());
  tap(app, {"Delete"});
  EXPECT_TRUE(eventually([&] { return !dialog_title(app.capture()).empty(); })) << "the dialog asks";
  app.screenshot("e2e-clear-dialog.png");
  tap(app, {"Return"});
  EXPECT_TRUE(eventually([&] { return dialog_title(app.capture()).empty(); })) << "and goes";
  const std::string cleared = copy_table(app);
  for (const char* row : {"\n4000\t-\t-40\t-\n", "\n1000\t-\t-40\t-40\n", "\n2000\t-\t-40\t-40\n"})
    EXPECT_NE(cleared.find(row), std::string::npos) << row << cleared;
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace e2e
