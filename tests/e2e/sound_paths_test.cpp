// Every audio path a Linux desktop takes: PulseAudio, PipeWire through its
// PulseAudio service, and PipeWire through SDL's own PipeWire driver; and
// outputs that change under the running program.
#include <gtest/gtest.h>

#include <cmath>

#include "burst.h"
#include "harness.h"
#include "stall_watch.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

struct Path {
  const char* name;
  bool pipewire;
  const char* sdl_driver;  // SDL_AUDIODRIVER, or none for SDL's own choice
  PathTiming timing;        // see explaining_stall
};

// SDL's PipeWire driver hands the graph one 1024-frame buffer (23.2 ms) at a
// time, one per graph cycle of the same length; the recorder adds its own
// 20 ms.
constexpr Path PATHS[] = {
    {"PulseAudio", false, nullptr, PULSE_PATH},
    {"PipeWire through its PulseAudio service", true, nullptr, PIPEWIRE_PULSE_PATH},
    {"PipeWire, SDL's PipeWire driver", true, "pipewire", {55.0, 23.2}},
};

SoundServer& server_of(const Path& path) {
  return path.pipewire ? static_cast<SoundServer&>(Servers::get().pipewire()) : Servers::get().pulse();
}

Launch launch_for(const Path& path) {
  Launch launch = launch_on(server_of(path));
  if (path.sdl_driver) launch.env["SDL_AUDIODRIVER"] = path.sdl_driver;
  return launch;
}

// Exact on every path. Where a stall of the machine excuses the first
// burst's damage (see expect_exact), the next notch must be exact.
TEST(SoundPaths, AWheelNotchPlaysTheExactBurstOnEveryPathOrTheNextOneAfterAStall) {
  for (const Path& path : PATHS) {
    SCOPED_TRACE(path.name);
    const StallWatch watch;
    Recorder recorder(server_of(path));
    const Listener listener{path.name, path.timing, watch, recorder};
    App app(launch_for(path));
    const std::vector<Box> grabs = start_500_hz_at_39(app);
    ASSERT_FALSE(grabs.empty()) << app.title();
    std::this_thread::sleep_for(3500ms);
    int level = 39;
    Excuses excuses;
    expect_exact(listener, app, grabs[K500], level, "first burst", excuses);
    app.request_close();
    EXPECT_EQ(app.wait_exit(), 0);
    EXPECT_EQ(app.standard_error(), "");
    recorder.stop();
  }
}

// The reliability run on both PipeWire paths, for `make bench` (disabled in
// `make test`), with no excuses. On a busy machine both lose whole graph
// cycles where no stall of the machine explains it: PipeWire's PulseAudio
// service when its own thread misses a cycle (the program's 200 ms wait
// before that thread), SDL's PipeWire driver with any buffer it was given
// (see bench/buffer_paths.cpp). PulseAudio's run is a test (see the
// reliability tests), and a single burst on each PipeWire path is tested
// above.
TEST(SoundPaths, DISABLED_TwentyBurstsOnBothPipeWirePathsAreReported) {
  for (const Path& path : {PATHS[1], PATHS[2]}) {
    Recorder recorder(server_of(path));
    App app(launch_for(path));
    const BurstRun run = play_twenty_bursts(app, recorder, path.timing, 0.0f, /*excuses=*/0);
    EXPECT_EQ(run.failure, "");
    std::printf("[ figures  ] %s: %s\n", path.name, run.summary().c_str());
    for (const std::string& burst : run.damaged) std::printf("[ figures  ]   damaged: %s\n", burst.c_str());
  }
}

// Headphones plugged in: the default output moves while a burst plays. The
// stream follows it, the next burst arrives whole on the new output, and
// nothing is printed.
TEST(SoundPaths, TheStreamFollowsTheDefaultOutputWhenItMoves) {
  for (const Path& path : PATHS) {
    SCOPED_TRACE(path.name);
    SoundServer& server = server_of(path);
    const std::string before = server.sink;
    const StallWatch watch;
    const std::string other = "audimark_e2e_headphones";
    const std::string module = server.add_sink(other);
    App app(launch_for(path));
    const std::vector<Box> grabs = start_500_hz_at_39(app);
    ASSERT_FALSE(grabs.empty()) << app.title();
    std::this_thread::sleep_for(1000ms);
    server.sink = other;  // record the new output from now on
    {
      Recorder recorder(server);
      server.pactl({"set-default-sink", other});
      std::this_thread::sleep_for(1000ms);
      int level = 39;
      Excuses excuses;
      expect_exact_notch({path.name, path.timing, watch, recorder}, app, grabs[K500], level,
                         "on the new default output", excuses);
      recorder.stop();
    }
    server.sink = before;
    server.pactl({"set-default-sink", before});
    app.request_close();
    EXPECT_EQ(app.wait_exit(), 0);
    EXPECT_EQ(app.standard_error(), "");
    server.pactl({"unload-module", module});
  }
}

// The output in use disappears (a USB headset unplugged) while another
// remains. What each path does is reported; on every path the program keeps
// answering and closes normally.
TEST(SoundPaths, TheOutputInUseDisappearingLeavesAWorkingWindow) {
  for (const Path& path : PATHS) {
    SCOPED_TRACE(path.name);
    SoundServer& server = server_of(path);
    const StallWatch watch;
    const std::string other = "audimark_e2e_usb";
    const std::string module = server.add_sink(other);
    server.pactl({"set-default-sink", other});
    std::this_thread::sleep_for(500ms);
    App app(launch_for(path));
    const std::vector<Box> grabs = start_500_hz_at_39(app);
    ASSERT_FALSE(grabs.empty()) << app.title();
    std::this_thread::sleep_for(500ms);
    server.pactl({"unload-module", module});
    server.pactl({"set-default-sink", server.sink});
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(app.process().running());
    {
      Recorder recorder(server);
      int level = 39;
      Excuses excuses;
      expect_exact_notch({path.name, path.timing, watch, recorder}, app, grabs[K500], level,
                         "on the remaining output", excuses);
      recorder.stop();
      // What every path was seen to do: the stream moves to the remaining
      // output without a word.
      EXPECT_EQ(app.standard_error(), "");
    }
    app.request_close();
    EXPECT_EQ(app.wait_exit(), 0);
  }
}

// A server with outputs but no default chosen yet (PipeWire before its
// session manager has run). SDL would wait for ever for a stream that
// nothing connects; the user gets the plain start-up error instead.
TEST(SoundPaths, OutputsWithoutADefaultAreNoDefaultOutput) {
  PipeWireServer bare(Servers::get().display, /*session_manager=*/false);
  EXPECT_EQ(bare.pactl({"get-default-sink"}).rfind(bare.sink, 0), std::string::npos) << "no default chosen";
  App app(launch_on(bare));
  EXPECT_EQ(app.wait_exit(10s), 1);
  EXPECT_EQ(app.standard_error(), "Error: No default output device available\n");
}

}  // namespace
}  // namespace e2e
