// Audimark under load and abuse: no dropout while the monitor draws the full
// ring, a window squeezed and stretched, minutes of random input, and a whole
// session that leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "burst.h"
#include "harness.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// None damaged, unless the machine itself stalled: on this shared 2-core
// virtual machine a real-time thread is now and then held off for tens of
// milliseconds (a core away, not the program's threads), and a burst
// damaged at such a moment is reported, not failed. Damage at any other
// time fails.
TEST(Reliability, TwentyBurstsWithTheWholeRingDrawnArriveWholeBarOneAtAStallOfTheMachine) {
  Recorder recorder;
  App app;
  const BurstRun run = play_twenty_bursts(app, recorder, PULSE_PATH);
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.bursts, 20);
  EXPECT_EQ(run.unexplained, std::vector<std::string>{});
  for (const std::string& burst : run.damaged) std::printf("[ figures  ]   damaged: %s\n", burst.c_str());
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  std::printf("[ figures  ] PulseAudio: %s\n", run.summary().c_str());
}

TEST(Reliability, WindowSqueezedToTwoHundredAndStretchedToTheScreen) {
  App app;
  ASSERT_TRUE(app.window());
  wait_for_level_grabs(app, 15);
  const std::string id = std::to_string(*app.window());

  app.xdotool({"windowsize", "--sync", id, "200", "200"});
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(app.process().running());
  const Image small = app.capture();
  ASSERT_EQ(small.width, 200);
  EXPECT_TRUE(level_grabs(small).empty()) << "no room left for the columns";
  const auto plot = monitor_plot(small);
  ASSERT_TRUE(plot);
  EXPECT_LT(plot->y0, 20) << "the monitor panel takes the whole height";

  app.xdotool({"windowsize", "--sync", id, "1280", "1024"});
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(app.process().running());
  EXPECT_GT(level_grabs(app.capture()).size(), 15u) << "a wider strip shows more columns";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

// Random wheel, clicks, drags and keys for a bounded time. Seeded, so a
// failure can be replayed.
TEST(Reliability, InputMonkeyFindsNoCrashHangOrStuckAudio) {
  const auto seconds = std::chrono::seconds(150);
  const int max_events = 4000;
  const unsigned seed = 20261215;
  Recorder recorder;
  App app;
  ASSERT_TRUE(app.window());
  wait_for_level_grabs(app, 15);
  const std::string id = std::to_string(*app.window());
  app.xdotool({"windowfocus", "--sync", id});
  const auto [width, height] = app.size();

  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* keys[] = {"Up", "Down", "Left", "Right", "space", "Tab", "Escape", "Return", "Page_Up", "Home"};
  int events = 0, titles_checked = 0;
  const auto end = Clock::now() + seconds;
  while (Clock::now() < end && events < max_events) {
    const int x = pick(0, width - 1), y = pick(0, height - 1);
    switch (pick(0, 9)) {
      case 0: case 1: case 2:
        app.move(x, y);
        app.xdotool({"click", "--repeat", std::to_string(pick(1, 3)), pick(0, 1) ? "4" : "5"});
        break;
      case 3: case 4:
        app.move(x, y);
        app.click(1);
        break;
      case 5: case 6:
        app.move(x, y);
        app.xdotool({"mousedown", "1"});
        app.move(pick(0, width - 1), pick(0, height - 1));
        app.xdotool({"mouseup", "1"});
        break;
      default:
        app.xdotool({"key", keys[pick(0, 9)]});
        break;
    }
    ++events;
    if (events % 25 == 0) {
      ASSERT_TRUE(app.process().running()) << "after " << events << " events";
      const std::string title = app.title();
      if (title != "Audimark by Brightfern & Quillmoor") {
        const auto level = parse_title(title);
        ASSERT_TRUE(level) << title;
        ASSERT_GE(level->level_db, 0);
        ASSERT_LE(level->level_db, 120);
      }
      ++titles_checked;
    }
  }
  const double ran_s = std::chrono::duration<double>(seconds - (end - Clock::now())).count();
  std::printf("[ figures  ] monkey: %d events in %.0f s (seed %u), title checked %d times\n", events, ran_s, seed,
              titles_checked);

  // Left alone, the last burst ends and silence follows.
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(app.process().running());
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  const std::vector<float> recording = recorder.stop();
  ASSERT_GT(recording.size(), 44100u);
  EXPECT_TRUE(std::all_of(recording.end() - 22050, recording.end(), [](float s) { return s == 0.0f; }))
      << "the audio is not stuck playing";
}

// The files a session may leave, none of them Audimark's: libpulse creates
// its authentication cookie where there is none, and Mesa keeps compiled
// shaders in the user's cache directory.
bool belongs_to_a_library(const std::string& path) {
  return path == ".config/pulse/cookie" || path.rfind(".cache/mesa_shader_cache/", 0) == 0;
}

TEST(Reliability, AWholeSessionWritesNoFile) {
  App app;
  std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  grabs = louder_range(app, grabs);
  app.move(grabs[3].cx(), y_for_level(grabs[3], 10));
  app.click(1);
  show_the_whole_ring(app);
  app.xdotool({"windowfocus", "--sync", std::to_string(*app.window())});
  app.xdotool({"key", "Right", "space", "Down", "space"});
  std::this_thread::sleep_for(3500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);

  std::vector<std::string> ours;
  for (const auto& f : list_files(app.home))
    if (!belongs_to_a_library(f)) ours.push_back("HOME/" + f);
  for (const auto& f : list_files(app.cwd)) ours.push_back("./" + f);
  EXPECT_EQ(ours, std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
