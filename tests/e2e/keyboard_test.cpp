// The keyboard in the real window, with real key events from a fresh start:
// instant taps (press and release sent together, as automation and
// accessibility tools send them, and as a quick tap lands during a slow
// frame) and held keys.
#include <gtest/gtest.h>

#include <cmath>

#include "burst.h"
#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

TEST(Keyboard, InstantTapsFromAFreshStartDriveTheSliders) {
  Recorder recorder;
  App app;
  focus(app);
  // The first Tab lands on 25 Hz; Space takes hold, Up plays 1 dB quieter.
  EXPECT_TRUE(tap(app, {"Tab"}));
  EXPECT_EQ(app.title(), "Audimark by Brightfern & Quillmoor") << "landing sets nothing";
  EXPECT_TRUE(tap(app, {"space", "Up"}, "Audimark - 25 Hz @ -41 dB")) << app.title();
  EXPECT_TRUE(tap(app, {"Up"}, "Audimark - 25 Hz @ -42 dB")) << app.title();
  // Let go with Space; Right walks to the next slider.
  EXPECT_TRUE(tap(app, {"space", "Right", "space", "Down"}, "Audimark - 31 Hz @ -39 dB")) << app.title();
  // Enter lets go too, Tab walks on; Escape lets go.
  EXPECT_TRUE(tap(app, {"Return", "Tab", "space", "Down"}, "Audimark - 40 Hz @ -39 dB")) << app.title();
  EXPECT_TRUE(tap(app, {"Escape", "Down"}));
  EXPECT_EQ(app.title(), "Audimark - 40 Hz @ -39 dB") << "no longer held: Down only moves the focus";
  // Every burst arrives exactly, each fading out under the next.
  std::this_thread::sleep_for(3300ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  const BurstMatch m = match_changes(recorder.stop(), {{0, 41}, {0, 42}, {1, 39}, {2, 39}});
  EXPECT_EQ(m.problem, "");
}

TEST(Keyboard, AnArrowFromAFreshStartLandsOnTheFirstSliderAndHeldKeysRepeat) {
  App app;
  focus(app);
  EXPECT_TRUE(tap(app, {"Right"}));
  EXPECT_TRUE(tap(app, {"space", "Down"}, "Audimark - 25 Hz @ -39 dB")) << app.title();
  // Held for 150 ms: one step.
  app.xdotool({"keydown", "Down"});
  std::this_thread::sleep_for(150ms);
  app.xdotool({"keyup", "Down"});
  EXPECT_TRUE(eventually([&] { return app.title() == "Audimark - 25 Hz @ -38 dB"; }, 3s)) << app.title();
  // Held for a second and a half: the key repeats, a decibel at a time.
  app.xdotool({"keydown", "Up"});
  std::this_thread::sleep_for(1500ms);
  app.xdotool({"keyup", "Up"});
  std::this_thread::sleep_for(300ms);
  const auto level = parse_title(app.title());
  ASSERT_TRUE(level) << app.title();
  EXPECT_EQ(level->index, 0u);
  EXPECT_GT(level->level_db, 38 + 5) << "kept stepping while held";
  EXPECT_LT(level->level_db, 38 + 40) << "one step per repeat, not a run to the end";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
