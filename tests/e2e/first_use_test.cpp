// A first use, as a listener meets it: safe by default, the whole window
// on a laptop's screen, and twice the size on a desktop scaled to 200 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "burst.h"
#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

// A click at the bottom end of a slider, on a fresh start, plays at the
// Loudest limit, 20 dB below full scale, and the title names that level.
TEST(FirstUse, AClickAtTheBottomOfASliderPlaysNoLouderThanTwentyDecibelsBelowFullScale) {
  Recorder recorder;
  App app;
  ASSERT_TRUE(app.window()) << app.standard_error();
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  app.move(grabs[K500].cx(), y_for_level(grabs[K500], 0));
  std::this_thread::sleep_for(200ms);
  app.click(1);
  EXPECT_TRUE(eventually([&] { return app.title() == "Audimark - 500 Hz @ -20 dB"; })) << app.title();
  std::this_thread::sleep_for(3500ms);
  const std::vector<float> recording = recorder.stop();
  const float peak = std::fabs(*std::max_element(recording.begin(), recording.end(),
                                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
  EXPECT_LE(peak, 0.1f) << "no louder than -20 dBFS";
  EXPECT_EQ(match_burst(recording, expected_burst(K500, 20)).problem, "") << "the level played is the level shown";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

// On a 1366 x 768 screen the window opens within 90 % of it, the chart
// gets at least 1.5 pixels per dB, and a level set in Left shows as its
// mark on the chart below the sliders.
TEST(FirstUse, OnALaptopScreenTheWindowFitsAndTheChartShowsALevelSetInLeft) {
  const XServer laptop("1366x768x24");
  const DefaultSink stereo(Servers::get().pulse(), "audimark_e2e_laptop", 48000, "float32le", 2);
  Launch launch;
  launch.env["DISPLAY"] = laptop.display;
  App app(launch);
  ASSERT_TRUE(app.window()) << app.standard_error();
  const auto [width, height] = app.size();
  EXPECT_LE(width, 1366 * 9 / 10);
  EXPECT_LE(height, 768 * 9 / 10);
  focus(app);
  tap(app, {"l"});
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB (left ear)")) << app.title();
  app.move(5, 5);
  std::this_thread::sleep_for(300ms);
  const Image image = app.capture();
  EXPECT_GE(chart_px_per_db(image), 1.5);
  const std::optional<Box> plot = chart_plot(image);
  ASSERT_TRUE(plot);
  const int below_strip = plot->y0 - 24;  // the legend's row above the plot
  // The legend's X and the mark's, below the strip, in the left ear's blue.
  EXPECT_EQ(find_colour(image, 66, 150, 250, 2, {below_strip, image.height}).size(), 2u) << "the legend and the mark";
  app.screenshot("e2e-laptop.png");
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

// On a 1920 x 1080 screen the window opens wide enough for every column.
TEST(FirstUse, OnAFullHdScreenTheWindowShowsAllThirtyThreeColumns) {
  const XServer full_hd("1920x1080x24");
  Launch launch;
  launch.env["DISPLAY"] = full_hd.display;
  App app(launch);
  ASSERT_TRUE(app.window()) << app.standard_error();
  EXPECT_EQ(app.size(), std::make_pair(1920 * 9 / 10, 1080 * 9 / 10));
  app.move(5, 5);
  const std::vector<Box> grabs = wait_for_level_grabs(app, audimark::FREQUENCY_COUNT);
  ASSERT_EQ(grabs.size(), audimark::FREQUENCY_COUNT);
  EXPECT_EQ(grabs.back().x1 - grabs.back().x0, grabs.front().x1 - grabs.front().x0) << "the last one whole";
  EXPECT_GE(chart_px_per_db(app.capture()), 1.5);
  app.screenshot("e2e-full-hd.png");
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

// Louder range asks once a run before it opens full scale: Escape leaves it
// shut, Enter opens it; off and on again it opens at once.
TEST(FirstUse, LouderRangeAsksOnceBeforeItOpensFullScale) {
  Recorder recorder;
  App app;
  focus(app);
  const std::vector<Box> grabs = wait_for_level_grabs(app, K63 + 1);
  ASSERT_GT(grabs.size(), K63);
  app.xdotool({"key", "ctrl+u"});
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(shows_louder_range(app, grabs)) << "not before the listener says yes";
  app.screenshot("e2e-louder-range-question.png");
  tap(app, {"Escape"});
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(shows_louder_range(app, grabs)) << "Escape leaves it shut";
  app.xdotool({"key", "ctrl+u"});
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(shows_louder_range(app, grabs)) << "asked again: no yes yet";
  tap(app, {"Return"});
  EXPECT_TRUE(eventually([&] { return shows_louder_range(app, grabs); })) << "Enter opens it";
  tap(app, {"ctrl+u"});
  EXPECT_TRUE(eventually([&] { return !shows_louder_range(app, grabs); })) << "off";
  tap(app, {"ctrl+u"});
  EXPECT_TRUE(eventually([&] { return shows_louder_range(app, grabs); }, 1s)) << "on again with no second question";
  std::vector<Box> now = level_grabs(app.capture());
  ASSERT_GT(now.size(), K63);
  app.move(now[K63].cx(), y_for_level(now[K63], 0));
  std::this_thread::sleep_for(200ms);
  app.click(1);
  EXPECT_TRUE(eventually([&] { return app.title() == "Audimark - 63 Hz @ -0 dB"; })) << app.title();
  std::this_thread::sleep_for(3500ms);
  const std::vector<float> recording = recorder.stop();
  const float peak = std::fabs(*std::max_element(recording.begin(), recording.end(),
                                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
  EXPECT_GT(peak, 0.99f) << "full scale, once opened";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

// A desktop set to 200 % (Xft.dpi 192, as desktops set it): every size
// doubles, and the window still fits the screen.
TEST(FirstUse, AtTheDesktopsTwofoldScaleEverythingIsTwiceTheSize) {
  struct Measure {
    std::pair<int, int> size;
    Box grab;
  };
  auto measure = [](const std::string& display) {
    Launch launch;
    launch.env["DISPLAY"] = display;
    App app(launch);
    Measure m{};
    if (!app.window()) {
      ADD_FAILURE() << app.standard_error();
      return m;
    }
    const std::vector<Box> grabs = wait_for_level_grabs(app, 3);
    m.size = app.size();
    if (!grabs.empty()) m.grab = grabs[0];
    app.request_close();
    EXPECT_EQ(app.wait_exit(), 0);
    return m;
  };
  const XServer plain("2732x1536x24", 96), doubled("2732x1536x24", 192);
  const std::string dir = make_temp_dir("audimark-e2e-xrdb");
  std::ofstream(dir + "/resources") << "Xft.dpi: 192\n";
  auto env = Servers::get().pulse().client_env();
  env["DISPLAY"] = doubled.display;
  run({"xrdb", "-nocpp", "-merge", dir + "/resources"}, env);
  std::filesystem::remove_all(dir);

  const Measure one = measure(plain.display), two = measure(doubled.display);
  EXPECT_EQ(one.size, std::make_pair(2440, 1200)) << "all it wants, within 90 % of the screen";
  EXPECT_EQ(two.size, std::make_pair(2732 * 9 / 10, 1536 * 9 / 10)) << "twice that would be more than 90 % of the screen";
  // ImGui keeps the handle 2 pixels from each side of the slider at any scale.
  EXPECT_EQ(two.grab.x1 - two.grab.x0 + 1 + 4, 2 * (one.grab.x1 - one.grab.x0 + 1 + 4)) << "a slider's width";
  EXPECT_EQ(two.grab.y1 - two.grab.y0 + 1, 2 * (one.grab.y1 - one.grab.y0 + 1));
}

}  // namespace
}  // namespace e2e
