// Audimark under load and abuse: no dropout while the monitor draws the full
// ring, a window squeezed and stretched, minutes of random input, and a whole
// session that leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string_view>

#include "burst.h"
#include "gui/tone_app.h"
#include "harness.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// What the window's title begins with while a guided check runs.
constexpr std::string_view GUIDED_TITLE = "Audimark - guided check";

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

// Random wheel, clicks, drags and keys: a fixed number of them from a
// fixed seed, so that a failure replays the same events. A click may land
// on "Guided check", which then plays on by itself: the last title says
// so, and Escape ends it before the silence is checked.
TEST(Reliability, InputMonkeyFindsNoCrashHangOrStuckAudio) {
  const int event_count = 1200;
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
  std::deque<std::string> last;  // the latest events, for a failure's message
  auto note = [&](std::string event) {
    last.push_back(std::move(event));
    if (last.size() > 12) last.pop_front();
  };
  auto recent = [&] {
    std::string text;
    for (const std::string& e : last) text += "\n  " + e;
    return text;
  };
  auto check_title = [&](int events) {
    const std::string title = app.title();
    if (title == audimark::APP_TITLE || title.rfind(GUIDED_TITLE, 0) == 0) return;
    const auto level = parse_title(title);
    ASSERT_TRUE(level) << title << " after " << events << " events; the last:" << recent();
    ASSERT_GE(level->level_db, 0);
    ASSERT_LE(level->level_db, 120);
  };
  const auto began = Clock::now();
  // Every 25 events go to one xdotool run, which saves starting one per
  // event. Events, notches and a drag's steps are 30 to 40 ms apart, about
  // a frame, so that frames see them one by one and the button held.
  std::vector<std::string> batch;
  auto send = [&](std::initializer_list<std::string> words) { batch.insert(batch.end(), words); };
  for (int events = 1; events <= event_count; ++events) {
    const std::string x = std::to_string(pick(0, width - 1)), y = std::to_string(pick(0, height - 1));
    send({"mousemove", "--window", id, x, y});
    switch (pick(0, 9)) {
      case 0: case 1: case 2: {
        const std::string notches = std::to_string(pick(1, 3));
        const bool up = pick(0, 1) != 0;
        send({"click", "--repeat", notches, "--delay", "40", up ? "4" : "5"});
        note(notches + (up ? " notches up at " : " notches down at ") + x + "," + y);
        break;
      }
      case 3: case 4:
        send({"click", "1"});
        note("click at " + x + "," + y);
        break;
      case 5: case 6: {
        const std::string x2 = std::to_string(pick(0, width - 1)), y2 = std::to_string(pick(0, height - 1));
        send({"mousedown", "1", "sleep", "0.03", "mousemove", "--window", id, x2, y2, "sleep", "0.03", "mouseup", "1"});
        note("drag from " + x + "," + y + " to " + x2 + "," + y2);
        break;
      }
      default: {
        const char* key = keys[pick(0, 9)];
        send({"key", key});
        note(std::string("key ") + key);
        break;
      }
    }
    send({"sleep", "0.04"});
    if (events % 25 == 0) {
      ASSERT_TRUE(app.xdotool(batch)) << "xdotool failed after " << events << " events; the last:" << recent();
      batch.clear();
      ASSERT_TRUE(app.process().running()) << "after " << events << " events; the last:" << recent();
      check_title(events);
      if (HasFatalFailure()) return;
    }
  }
  std::printf("[ figures  ] monkey: %d events in %.0f s (seed %u)\n", event_count,
              std::chrono::duration<double>(Clock::now() - began).count(), seed);

  // What the last events left running: a guided check goes on by itself.
  const std::string title = app.title();
  if (title.rfind(GUIDED_TITLE, 0) == 0) {
    std::printf("[ figures  ] monkey: the last events left a guided check running (%s); Escape ends it\n",
                title.c_str());
    app.xdotool({"key", "Escape"});
    ASSERT_TRUE(eventually([&] { return app.title() == audimark::APP_TITLE; })) << app.title();
  }
  // Left alone, the last burst ends and silence follows. A burst the last
  // event started reaches the recorder whole only after its 3 s and the
  // path's latency, what the 200 ms asked of the server and the
  // recorder's 20 ms can hold; the last half-second checked must come
  // after that.
  const auto checked = 500ms;
  std::this_thread::sleep_for(std::chrono::milliseconds(audimark::TONE_SAMPLES * 1000 / audimark::SAMPLE_RATE_HZ) +
                              220ms + checked + 200ms);
  ASSERT_TRUE(app.process().running());
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  const std::vector<float> recording = recorder.stop();
  ASSERT_GT(recording.size(), 44100u);
  const auto sounding = std::find_if(recording.end() - static_cast<long>(audimark::SAMPLE_RATE_HZ * checked.count() / 1000),
                                     recording.end(), [](float s) { return s != 0.0f; });
  EXPECT_EQ(sounding, recording.end()) << "the audio is not stuck playing: sample " << (sounding - recording.begin())
                                       << " of " << recording.size() << " is " << *sounding << "; the title was \""
                                       << title << "\"; the last events:" << recent();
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
